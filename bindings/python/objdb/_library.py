"""Finding and loading libobjdb.so, and the C prototypes of the calls the package makes.

Each call is declared with its argument and result types, so that ctypes converts Python values
the way the library expects them (texts as zero-terminated bytes, numbers as doubles).
"""

import ctypes
import ctypes.util
import os
import sys

_NAMES = ("libobjdb.so.0", "libobjdb.so")

_c_char_p = ctypes.c_char_p
_c_int = ctypes.c_int
_c_double_p = ctypes.POINTER(ctypes.c_double)
_c_char_pp = ctypes.POINTER(ctypes.c_char_p)
_c_int64 = ctypes.c_int64


class CheckSummary(ctypes.Structure):
    """objdb_check_summary: what the integrity walk found."""
    _fields_ = [("objects", _c_int64), ("attributes", _c_int64),
                ("deleted_records", _c_int64), ("problems", _c_int64),
                ("repaired", ctypes.c_int32)]


# The callbacks of objdb_check_file (problem, progress) and of objdb_set_progress.
CHECK_PROBLEM = ctypes.CFUNCTYPE(None, ctypes.c_void_p, _c_char_p)
CHECK_PROGRESS = ctypes.CFUNCTYPE(None, ctypes.c_void_p, _c_int64, _c_int64)
PROGRESS = ctypes.CFUNCTYPE(None, ctypes.c_void_p, _c_char_p, _c_int64, _c_int64)

# name: (result type, argument types)
_PROTOTYPES = {
    "_qe_ld_3": (_c_int, []),                                # start
    "_qe_ld_52": (_c_int, []),                               # start with region locking
    "_qe_ld_4": (_c_int, []),                                # end
    "_qe_ld_22": (_c_int, [_c_char_p]),                      # create file
    "_qe_ld_32": (_c_int, [_c_char_p]),                      # open for writing
    "_qe_ld_31": (_c_int, [_c_char_p]),                      # open read-only
    "_qe_ld_34": (_c_int, [_c_char_p]),                      # close, compacting
    "_qe_ld_33": (_c_int, [_c_char_p]),                      # close
    "_qe_ld_57": (_c_int, [_c_char_p]),                      # is open
    "_qe_ld_20": (_c_int, [_c_char_p] * 3),                  # create object
    "_qe_ld_25": (_c_int, [_c_char_p] * 2),                  # delete object
    "_qe_ld_21": (_c_int, [_c_char_p] * 3),                  # add attribute
    "_qe_ld_24": (_c_int, [_c_char_p] * 3),                  # delete attribute
    "_qe_ld_19": (_c_int, [_c_char_p] * 4 + [_c_double_p, _c_char_p]),  # set value of a kind
    "_qe_ld_7": (_c_int, [_c_char_p] * 3),                   # type closure
    "_qe_ld_5": (_c_int, [_c_char_p, _c_char_p, _c_int]),    # object names
    "_qe_ld_1": (_c_int, [_c_char_p, _c_char_pp, _c_char_p, _c_int]),  # find
    "_qe_ld_2": (_c_int, [_c_char_p, _c_char_p, _c_int, _c_char_pp, _c_char_p, _c_int]),
    "_qe_ld_55": (_c_int, []),                               # result code
    "_qe_ld_54": (_c_int, []),                               # engine code
    "obj_err_get_error_text": (_c_char_p, [_c_int, _c_char_p]),
    "objdb_version": (_c_char_p, []),
    "_qe_ld_50": (_c_int, [_c_char_p] * 2),                  # import into a new file
    "_qe_ld_53": (_c_int, [_c_char_p] * 2),                  # import into an existing file
    "_qe_ld_51": (_c_int, [_c_char_p] * 3),                  # export
    "_qe_ld_40": (_c_int, [_c_char_p] * 2),                  # set parents
    "_qe_ld_41": (_c_int, [_c_char_p]),                      # remove parents
    "_qe_ld_49": (_c_char_p, [_c_char_p]),                   # parents
    "_qe_ld_27": (_c_int, [_c_char_p] * 2),                  # object exists
    "_qe_ld_6": (_c_int, [_c_char_p, _c_char_p, _c_char_p, _c_int]),  # attribute names
    # value search: object file, object, attribute, text out, kind out, number out, mode, wanted
    "_qe_ld_45": (_c_int, [_c_char_p] * 5 + [_c_double_p, _c_char_p, _c_int]),
    "_qe_ld_37": (_c_int, [_c_char_p]),                      # reorganise
    "objdb_code_meaning": (_c_char_p, [_c_int]),
    "objdb_engine_code_meaning": (_c_char_p, [_c_int]),
    "objdb_check_file": (_c_int, [_c_char_p, CHECK_PROBLEM, CHECK_PROGRESS, ctypes.c_void_p,
                                  ctypes.POINTER(CheckSummary)]),
    "objdb_set_progress": (None, [PROGRESS, ctypes.c_void_p]),
}


def _candidates():
    """The paths to try, in order."""
    explicit = os.environ.get("OBJDB_LIBRARY")
    if explicit:
        return [explicit]
    paths = []
    prefix = os.environ.get("OBJDB_PREFIX")
    if prefix:
        for lib in ("lib", "lib64", "lib/x86_64-linux-gnu"):
            paths += [os.path.join(prefix, lib, name) for name in _NAMES]
    found = ctypes.util.find_library("objdb")
    if found:
        paths.append(found)
    for lib in ("lib", "lib64"):
        paths += [os.path.join(sys.prefix, lib, name) for name in _NAMES]
    paths += [os.path.join("/usr/local/lib", name) for name in _NAMES]
    # bindings/python/objdb/ inside a source tree whose build/ holds the library
    here = os.path.dirname(os.path.abspath(__file__))
    source_tree = os.path.dirname(os.path.dirname(os.path.dirname(here)))
    paths += [os.path.join(source_tree, "build", name) for name in _NAMES]
    return paths


def load():
    """The loaded library with its prototypes set; OSError when none of the places has it."""
    tried = []
    for path in _candidates():
        try:
            library = ctypes.CDLL(path)
        except OSError as error:
            tried.append("%s (%s)" % (path, error))
            continue
        for name, (result, arguments) in _PROTOTYPES.items():
            function = getattr(library, name)
            function.restype = result
            function.argtypes = arguments
        return library
    raise OSError("libobjdb.so not found; set OBJDB_LIBRARY to its path. Tried: " +
                  "; ".join(tried))
