"""objdb for Python: object files of named objects with typed attributes.

    with objdb.ObjectFile("plant", create=True) as of:
        of.create_object("pump-1")
        of["pump-1"]["flow"] = 12.5          # a number (int or float)
        of["pump-1"]["name"] = "Pump one"    # a text
        of["pump-1"]["ports"] = ["in", "out"]  # a list of texts
        of["pump-1"]["flow"]                 # 12.5

An object file is named by its base path (the library keeps five files beside it). Values are
str, list of str, or float; ObjectFile.kind tells which an attribute holds. Reads look in the
object file and then in its parents; inherit=True also follows the object's types. A failed
call raises objdb.Error with the library's result code, engine code, text and their meaning in
words; a missing object or attribute raises objdb.NotFound, which is also a KeyError.
objdb.check_file walks an object file for disagreements between its data and index files, and
objdb.progress(function) reports how far imports, exports, reorganisations and checks have come. The library serves one thread at a
time; the package starts it when the first ObjectFile opens and ends it when the last closes.
"""

import ctypes
import json
import os

from . import _library

__all__ = ["Error", "NotFound", "ObjectFile", "Object", "CheckReport", "TEXT", "LIST", "NUMBER",
           "check_file", "progress", "set_progress", "version"]

TEXT = "text"
LIST = "list"
NUMBER = "number"

# Result codes of the library that the package gives meaning to.
RESULT_NO_OBJECT = 1
RESULT_NO_ATTRIBUTE = 3
RESULT_NOT_STARTED = 13
RESULT_TOO_LONG = 14
RESULT_TEXT_OPEN = 26

_TEXT_BYTES = 6144
_WANT_ANY = 3
_FIRST_LIST_BYTES = 4096
_LAST_LIST_BYTES = 1 << 30

_lib = None
_open_files = 0


class Error(Exception):
    """A failed call: result (the library's code), engine_result (0 or negative), text (the
    library's text for the result, "ZEL - error 10."), meaning (the result in words) and
    engine_meaning (the engine code in words, "" when the library names none for it).

    str() reads "objdb create object pump: the object exists already (result 10)", with
    "; engine code -M: ..." before the closing parenthesis when there is an engine code."""

    def __init__(self, call, result, engine_result, text, meaning=None):
        lib = _library_handle()
        if meaning is None:
            meaning = _decode(lib.objdb_code_meaning(result))
        engine_words = lib.objdb_engine_code_meaning(engine_result) if engine_result else None
        self.result = result
        self.engine_result = engine_result
        self.text = text
        self.meaning = meaning
        self.engine_meaning = _decode(engine_words) if engine_words else ""
        described = "%s: %s (result %d" % (call, meaning, result)
        if engine_result:
            described += "; engine code %d" % engine_result
            if self.engine_meaning:
                described += ": " + self.engine_meaning
        super().__init__(described + ")")


class NotFound(Error, KeyError):
    """No such object or attribute (result 1 or 3)."""

    def __str__(self):
        return Error.__str__(self)


def _library_handle():
    global _lib
    if _lib is None:
        _lib = _library.load()
    return _lib


def version():
    """The version text of the library loaded, such as "0.1.0"."""
    return _library_handle().objdb_version().decode()


def _encode(text):
    return text.encode("utf-8") if isinstance(text, str) else bytes(text)


def _decode(raw):
    return raw.decode("utf-8", errors="surrogateescape")


def _split(list_string):
    return list_string.split("\n") if list_string else []


def _join(elements):
    elements = [str(e) for e in elements]
    if any("\n" in e for e in elements):
        raise ValueError("a list element holds a newline")
    return "\n".join(elements)


def _error(call, result, engine_result=None):
    lib = _library_handle()
    text = ctypes.create_string_buffer(64)
    lib.obj_err_get_error_text(result, text)
    kind = NotFound if result in (RESULT_NO_OBJECT, RESULT_NO_ATTRIBUTE) else Error
    if engine_result is None:
        engine_result = lib._qe_ld_54()
    return kind(call, result, engine_result, _decode(text.value))


def _check(ok, call):
    if not ok:
        raise _error(call, _library_handle()._qe_ld_55())


# ---- progress ----

_progress_function = None   # what the library's reports go to, or None
_progress_callback = None   # the C callback handed to the library, kept alive while set
_progress_raised = None     # what the function raised during the call running


def _report(work, done, total):
    global _progress_raised
    if _progress_raised is not None or _progress_function is None:
        return
    try:
        _progress_function(work, done, total)
    except BaseException as raised:  # it must not cross the library's frames
        _progress_raised = raised


def _on_progress(_context, work, done, total):
    _report(_decode(work), done, total)


def set_progress(function):
    """Sends the progress of imports, exports, reorganisations and checks to function(work, done,
    total), or nowhere with None; gives back the function set before.

    work is "import" (done and total in bytes of the text), "export" (objects written, total 0),
    "reorg" (halves of the object file) or "check" (steps). The function must not call objdb. An
    exception it raises ends the reports of that call and is raised from the call once the library
    has finished it (the work itself runs to its end)."""
    global _progress_function, _progress_callback
    previous = _progress_function
    lib = _library_handle()
    if function is None:
        _progress_function = None
        lib.objdb_set_progress(_library.PROGRESS(), None)
        _progress_callback = None
    else:
        _progress_function = function
        if _progress_callback is None:
            _progress_callback = _library.PROGRESS(_on_progress)
            lib.objdb_set_progress(_progress_callback, None)
    return previous


class progress:
    """with objdb.progress(function): ... sends the reports to function inside the block and
    sets back the function before it afterwards."""

    def __init__(self, function):
        self._function = function
        self._previous = None

    def __enter__(self):
        self._previous = set_progress(self._function)
        return self

    def __exit__(self, *exc):
        set_progress(self._previous)
        return False


def _raise_progress():
    """Raises what the progress function raised during the call just made."""
    global _progress_raised
    raised, _progress_raised = _progress_raised, None
    if raised is not None:
        raise raised


def _check_work(ok, call):
    """The outcome of a long call: what the progress function raised, else its failure."""
    _raise_progress()
    _check(ok, call)


def _import_outcome(ok, text_file, call):
    """The outcome of an import. The library leaves the result as it was when the text file is
    not there; that failure is given the code of a text file that cannot be opened."""
    _raise_progress()
    if not ok and _library_handle()._qe_ld_55() != RESULT_NOT_STARTED and \
            not os.path.exists(str(text_file)):
        raise _error(call, RESULT_TEXT_OPEN, 0)
    _check(ok, call)


# ---- integrity check ----

class CheckReport:
    """What check_file found: problems (a line for each disagreement, such as ".d01 record 4
    (object 'pump'): not reachable through its key in .d03"), objects and attributes (live
    records), deleted_records, and repaired (the writer had ended without closing it)."""

    def __init__(self, problems, summary):
        self.problems = problems
        self.objects = summary.objects
        self.attributes = summary.attributes
        self.deleted_records = summary.deleted_records
        self.repaired = bool(summary.repaired)

    @property
    def sound(self):
        return not self.problems

    def __repr__(self):
        return "CheckReport(%d problems, %d objects, %d attributes)" % (
            len(self.problems), self.objects, self.attributes)


def check_file(path):
    """Walks the object file at path for disagreements between its data and index files and
    returns a CheckReport. An object file the library has open is closed first (compacting its
    changed data files). Raises Error when the walk cannot run (48: another process writes it;
    21-25: a part is missing or unreadable; 14: the path is too long). Works with the library
    started or not; its steps go to the progress function as work "check"."""
    lib = _library_handle()
    problems = []

    def on_problem(_context, line):
        problems.append(_decode(line))

    def on_step(_context, done, total):
        _report("check", done, total)

    summary = _library.CheckSummary()
    # The walk's own callback carries the steps; the process-wide one is off meanwhile, so that
    # no step is reported twice.
    if _progress_callback is not None:
        lib.objdb_set_progress(_library.PROGRESS(), None)
    try:
        result = lib.objdb_check_file(_encode(str(path)), _library.CHECK_PROBLEM(on_problem),
                                      _library.CHECK_PROGRESS(on_step), None,
                                      ctypes.byref(summary))
    finally:
        if _progress_callback is not None:
            lib.objdb_set_progress(_progress_callback, None)
    _raise_progress()
    if result != 0:
        raise _error("objdb check %s" % path, result, 0)
    return CheckReport(problems, summary)


def _start():
    global _open_files
    if _open_files == 0:
        _check(_library_handle()._qe_ld_3(), "objdb start")
    _open_files += 1


def _end():
    global _open_files
    _open_files -= 1
    if _open_files == 0:
        _library_handle()._qe_ld_4()


def _conditions(conditions):
    """The zero-ended array of "attribute:value" texts, from a mapping or pairs."""
    pairs = conditions.items() if hasattr(conditions, "items") else conditions
    texts = [_encode("%s:%s" % (attribute, _condition_value(value))) for attribute, value in pairs]
    texts.append(b"")
    array = (ctypes.c_char_p * len(texts))(*texts)
    return array


def _condition_value(value):
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return str(value)


class Object:
    """One object of an object file, as a mapping of attribute names to values."""

    def __init__(self, object_file, name):
        self._file = object_file
        self.name = name

    def __getitem__(self, attribute):
        return self._file.get(self.name, attribute)

    def __setitem__(self, attribute, value):
        self._file.set(self.name, attribute, value)

    def __delitem__(self, attribute):
        self._file.delete_attribute(self.name, attribute)

    def __contains__(self, attribute):
        try:
            self._file.get(self.name, attribute)
        except NotFound:
            return False
        return True

    def __iter__(self):
        return iter(self.keys())

    def __len__(self):
        return len(self.keys())

    def keys(self):
        return self._file.attributes(self.name)

    def items(self):
        return [(attribute, self[attribute]) for attribute in self.keys()]

    def get(self, attribute, default=None, inherit=False):
        """The value, or default when there is none; inherit=True follows the object's types."""
        try:
            return self._file.get(self.name, attribute, inherit=inherit)
        except NotFound:
            return default

    def kind(self, attribute, inherit=False):
        return self._file.kind(self.name, attribute, inherit=inherit)

    @property
    def types(self):
        """The object's own type objects."""
        return self._file.types(self.name)

    def __repr__(self):
        return "Object(%r in %r)" % (self.name, self._file.path)


class ObjectFile:
    """An object file, opened (or made, with create=True) on entry and closed on exit.

    Closing compacts the changed data files of a file open for writing. read_only=True opens the
    file for reading; writes then raise Error with result 36.
    """

    def __init__(self, path, create=False, read_only=False):
        self.path = str(path)
        self._path = _encode(self.path)
        self._create = create
        self._read_only = read_only
        self._open = False

    # ---- opening and closing ----

    def open(self):
        if self._open:
            return self
        _start()
        lib = _library_handle()
        if self._create:
            ok, call = lib._qe_ld_22(self._path), "objdb create"
        elif self._read_only:
            ok, call = lib._qe_ld_31(self._path), "objdb open"
        else:
            ok, call = lib._qe_ld_32(self._path), "objdb open"
        if not ok:
            error = _error("%s %s" % (call, self.path), lib._qe_ld_55())
            _end()
            raise error
        self._create = False  # opening again later keeps what was made
        self._open = True
        return self

    def close(self):
        if not self._open:
            return
        lib = _library_handle()
        self._open = False
        ok = 1
        if lib._qe_ld_57(self._path):
            ok = lib._qe_ld_33(self._path) if self._read_only else lib._qe_ld_34(self._path)
        result = lib._qe_ld_55()
        _end()
        if not ok:
            raise _error("objdb close %s" % self.path, result)

    def __enter__(self):
        return self.open()

    def __exit__(self, *exc):
        self.close()
        return False

    @classmethod
    def import_new(cls, path, text_file):
        """A new object file at path made from the object text of text_file, open for writing."""
        object_file = cls(path)
        _start()
        try:
            _import_outcome(_library_handle()._qe_ld_50(_encode(str(path)),
                                                        _encode(str(text_file))),
                            text_file, "objdb import %s" % text_file)
        finally:
            _end()
        return object_file.open()

    # ---- objects ----

    def create_object(self, name, types=()):
        _check(self._lib()._qe_ld_20(self._path, _encode(name), _encode(_join(types))),
               "objdb create object %s" % name)
        return Object(self, name)

    def delete_object(self, name):
        _check(self._lib()._qe_ld_25(self._path, _encode(name)), "objdb delete object %s" % name)

    def __getitem__(self, name):
        if name not in self:
            raise _error("objdb object %s" % name, RESULT_NO_OBJECT)
        return Object(self, name)

    def __delitem__(self, name):
        self.delete_object(name)

    def __contains__(self, name):
        """True when the object is in this file or one of its parents."""
        return self._lib()._qe_ld_27(self._path, _encode(name)) == 1

    def __iter__(self):
        return iter(self.objects())

    def __len__(self):
        return len(self.objects())

    def objects(self):
        """The names of the objects of this file."""
        return self._grown_list("objdb objects", RESULT_NO_OBJECT,
                                lambda out, size: self._lib()._qe_ld_5(self._path, out, size))

    def attributes(self, name):
        """The attribute names of the object, from this file or the first parent holding it."""
        names = self._grown_list(
            "objdb attributes %s" % name, RESULT_NO_ATTRIBUTE,
            lambda out, size: self._lib()._qe_ld_6(self._path, _encode(name), out, size))
        if not names and name not in self:
            raise _error("objdb attributes %s" % name, RESULT_NO_OBJECT)
        return names

    def types(self, name):
        """The object's own type objects."""
        try:
            value = self.get(name, "type")
        except NotFound:
            if name not in self:
                raise
            return []  # an empty type text
        return value if isinstance(value, list) else _split(value)

    def type_closure(self, name):
        """The object's types, their types and so on."""
        out = ctypes.create_string_buffer(_TEXT_BYTES)
        if not self._lib()._qe_ld_7(self._path, _encode(name), out):
            result = self._lib()._qe_ld_55()
            if result == RESULT_NO_ATTRIBUTE:
                return []  # an object without types
            raise _error("objdb type closure %s" % name, result)
        return _split(_decode(out.value))

    # ---- values ----

    def set(self, name, attribute, value):
        """Sets a text (str), a list (list or tuple of str) or a number (int or float)."""
        number = ctypes.c_double(0.0)
        if isinstance(value, str):
            text, kind = value, b"c"
        elif isinstance(value, (list, tuple)):
            text, kind = _join(value), b"x"
        elif isinstance(value, (int, float)) and not isinstance(value, bool):
            text, kind, number = "", b"f", ctypes.c_double(float(value))
        else:
            raise TypeError("an objdb value is a str, a list of str or a number, not %s" %
                            type(value).__name__)
        _check(self._lib()._qe_ld_19(self._path, _encode(name), _encode(attribute),
                                     _encode(text), ctypes.byref(number), kind),
               "objdb set %s.%s" % (name, attribute))

    def add_attribute(self, name, attribute):
        """Adds an attribute holding the empty text."""
        _check(self._lib()._qe_ld_21(self._path, _encode(name), _encode(attribute)),
               "objdb add attribute %s.%s" % (name, attribute))

    def delete_attribute(self, name, attribute):
        _check(self._lib()._qe_ld_24(self._path, _encode(name), _encode(attribute)),
               "objdb delete attribute %s.%s" % (name, attribute))

    def get(self, name, attribute, inherit=False):
        """The value from this file or the first parent holding it; NotFound when none does."""
        return self._read(name, attribute, inherit)[1]

    def kind(self, name, attribute, inherit=False):
        """TEXT, LIST or NUMBER: the kind of the value get finds."""
        return self._read(name, attribute, inherit)[0]

    def _read(self, name, attribute, inherit):
        text = ctypes.create_string_buffer(_TEXT_BYTES)
        kind = ctypes.create_string_buffer(2)
        number = ctypes.c_double(0.0)
        mode = b"inherit" if inherit else b""
        if not self._lib()._qe_ld_45(self._path, _encode(name), _encode(attribute), text, kind,
                                     ctypes.byref(number), mode, _WANT_ANY):
            raise _error("objdb get %s.%s" % (name, attribute), self._lib()._qe_ld_55())
        if kind.value == b"c":
            return TEXT, _decode(text.value)
        if kind.value == b"x":
            return LIST, _split(_decode(text.value))
        return NUMBER, number.value

    # ---- queries ----

    def find(self, conditions=()):
        """The objects of this file whose attributes hold every condition's value.

        conditions: a mapping or pairs of attribute and value (values are compared as text)."""
        array = _conditions(conditions)
        return self._grown_list("objdb find", RESULT_NO_OBJECT,
                                lambda out, size: self._lib()._qe_ld_1(self._path, array, out,
                                                                       size))

    def find_among(self, names, conditions=()):
        """The objects among names that meet every condition."""
        array = _conditions(conditions)
        listed = _encode(_join(names))
        return self._grown_list(
            "objdb find", RESULT_NO_OBJECT,
            lambda out, size: self._lib()._qe_ld_2(self._path, listed, len(listed) + 1, array,
                                                   out, size))

    # ---- parents ----

    @property
    def parents(self):
        """The object files tried, in order, when a lookup fails in this one."""
        listed = self._lib()._qe_ld_49(self._path)
        return _split(_decode(listed)) if listed else []

    @parents.setter
    def parents(self, paths):
        paths = [str(p) for p in paths]
        if not paths:
            self._lib()._qe_ld_41(self._path)
            return
        _check(self._lib()._qe_ld_40(self._path, _encode(_join(paths))), "objdb set parents")

    # ---- object text and JSON ----

    def import_text(self, text_file):
        """Imports the object text of text_file into this object file."""
        _import_outcome(self._lib()._qe_ld_53(self._path, _encode(str(text_file))), text_file,
                        "objdb import %s" % text_file)

    def export_text(self, text_file, names=()):
        """Exports the named objects (all when none are named) as object text to text_file."""
        _check_work(self._lib()._qe_ld_51(self._path, _encode(str(text_file)),
                                          _encode(_join(names))),
                    "objdb export %s" % text_file)

    # ---- maintenance ----

    def reorganise(self):
        """Backs the object file up (".bk1" to ".bk5"), then keeps only its live records and builds
        its index files anew; reports progress as work "reorg"."""
        _check_work(self._lib()._qe_ld_37(self._path), "objdb reorganise %s" % self.path)

    def check(self):
        """check_file of this object file: closes it (compacting changed data files when open for
        writing), walks it, and opens it again as it was."""
        lib = self._lib()
        if lib._qe_ld_57(self._path):
            ok = lib._qe_ld_33(self._path) if self._read_only else lib._qe_ld_34(self._path)
            _check(ok, "objdb close %s" % self.path)
        try:
            report = check_file(self.path)
        except BaseException:
            self._reopen()
            raise
        _check(self._reopen(), "objdb open %s" % self.path)
        return report

    def _reopen(self):
        lib = _library_handle()
        return lib._qe_ld_31(self._path) if self._read_only else lib._qe_ld_32(self._path)

    def to_dict(self, names=None):
        """{object: {"type": [types], "attributes": {attribute: value}}} of the named objects
        (all objects of this file when names is None)."""
        result = {}
        for name in self.objects() if names is None else names:
            result[name] = {
                "type": self.types(name),
                "attributes": {attribute: self.get(name, attribute)
                               for attribute in self.attributes(name)},
            }
        return result

    def update(self, objects):
        """Writes objects shaped as to_dict makes them: each object is made when missing (with
        its types) and each attribute set."""
        existing = set(self.objects())
        for name, content in objects.items():
            if name not in existing:
                self.create_object(name, content.get("type", ()))
            for attribute, value in content.get("attributes", {}).items():
                self.set(name, attribute, value)

    def to_json(self, names=None, **dump_options):
        return json.dumps(self.to_dict(names), **dump_options)

    def load_json(self, text):
        self.update(json.loads(text))

    # ---- helpers ----

    def _lib(self):
        if not self._open:
            raise Error("objdb %s" % self.path, 0, 0, "", meaning="the object file is not open")
        return _library_handle()

    def _grown_list(self, call, empty_result, run):
        size = _FIRST_LIST_BYTES
        while True:
            out = ctypes.create_string_buffer(size)
            if run(out, size):
                return _split(_decode(out.value))
            result = self._lib()._qe_ld_55()
            if result == empty_result:
                return []
            if result != RESULT_TOO_LONG or size >= _LAST_LIST_BYTES:
                raise _error(call, result)
            size *= 2

    def __repr__(self):
        return "ObjectFile(%r)" % self.path
