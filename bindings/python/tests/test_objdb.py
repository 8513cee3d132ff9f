"""The Python face of objdb: values of every kind, lookups through types and parents, queries,
object text and JSON both ways, and failures as exceptions with the library's codes."""

import json
import os
import re

import pytest

import objdb


@pytest.fixture
def plant(tmp_path):
    with objdb.ObjectFile(tmp_path / "plant", create=True) as of:
        of.create_object("machine")
        of["machine"]["maker"] = "ACME"
        of.create_object("pump-1", types=["machine"])
        yield of


@pytest.mark.parametrize("stored, kind", [
    ("Pump one", objdb.TEXT),
    ("line one\nline two", objdb.TEXT),   # a text with newlines stays a text
    ("", objdb.TEXT),
    (["in", "out", "drain"], objdb.LIST),
    (["only"], objdb.LIST),
    (12.5, objdb.NUMBER),
    (-3, objdb.NUMBER),
    (0.0, objdb.NUMBER),
])
def test_values_of_every_kind_come_back_as_set(plant, stored, kind):
    plant["pump-1"]["value"] = stored
    assert plant["pump-1"]["value"] == stored
    assert plant["pump-1"].kind("value") == kind
    assert plant.get("pump-1", "value") == stored


def test_values_stay_after_the_file_is_closed(tmp_path):
    with objdb.ObjectFile(tmp_path / "plant", create=True) as of:
        of.create_object("pump-1")
        of["pump-1"]["flow"] = 12.5
        of["pump-1"]["ports"] = ("in", "out")
    with objdb.ObjectFile(tmp_path / "plant", read_only=True) as of:
        assert dict(of["pump-1"].items()) == {"flow": 12.5, "ports": ["in", "out"]}
        with pytest.raises(objdb.Error) as raised:
            of["pump-1"]["flow"] = 1.0
        assert raised.value.result == 36


def test_lookups_follow_types_when_asked_and_parents_always(tmp_path, plant):
    with objdb.ObjectFile(tmp_path / "base", create=True) as base:
        base.create_object("valve")
        base["valve"]["size"] = 3
        base.create_object("pump-1")
        base["pump-1"]["site"] = "north"
        plant.parents = [tmp_path / "base"]
        assert plant.parents == [str(tmp_path / "base")]

        pump = plant["pump-1"]
        assert "maker" not in pump
        assert pump.get("maker") is None
        assert pump.get("maker", inherit=True) == "ACME"
        assert pump["site"] == "north"            # the parent's object of that name
        assert "valve" in plant                   # only the parent has it
        assert plant["valve"]["size"] == 3.0
        assert plant.attributes("valve") == ["size"]
        assert pump.types == ["machine"]
        assert plant.type_closure("pump-1") == ["machine"]
        assert plant.type_closure("machine") == []

        plant.parents = []
        assert plant.parents == []
        assert "valve" not in plant


def test_missing_objects_and_attributes_raise_not_found(plant):
    with pytest.raises(KeyError):
        plant["nowhere"]
    with pytest.raises(objdb.NotFound) as raised:
        plant["pump-1"]["colour"]
    assert raised.value.result == objdb.RESULT_NO_ATTRIBUTE
    with pytest.raises(objdb.NotFound) as raised:
        del plant["valve"]
    assert raised.value.result == objdb.RESULT_NO_OBJECT
    assert raised.value.engine_result < 0


@pytest.mark.parametrize("call, result", [
    (lambda of: of.create_object("pump-1"), 10),
    (lambda of: of.create_object("n" * 128), 14),
    (lambda of: of.set("pump-1", "note", "v" * 6144), 14),
    (lambda of: of.add_attribute("machine", "maker"), 8),
], ids=["object made twice", "object name too long", "value too long", "attribute twice"])
def test_failures_carry_the_code_and_its_text(plant, call, result):
    with pytest.raises(objdb.Error) as raised:
        call(plant)
    assert raised.value.result == result
    assert raised.value.text == "ZEL - error %d." % result


def test_values_of_no_kind_and_lists_with_newlines_are_refused(plant):
    with pytest.raises(TypeError):
        plant["pump-1"]["flag"] = True
    with pytest.raises(ValueError):
        plant["pump-1"]["ports"] = ["one\ntwo"]


def test_opening_a_missing_file_fails_and_leaves_the_library_usable(tmp_path):
    with pytest.raises(objdb.Error) as raised:
        objdb.ObjectFile(tmp_path / "missing").open()
    assert raised.value.result == 21
    with objdb.ObjectFile(tmp_path / "made", create=True) as of:
        assert of.objects() == []


def test_enumerations_and_queries_hold_every_name(plant):
    # Enough long names that the lists outgrow the first buffer.
    names = ["pump-with-a-rather-long-name-%d" % i for i in range(300)]
    for i, name in enumerate(names):
        plant.create_object(name)
        plant[name]["kind"] = "rotary" if i % 3 == 0 else "piston"
        plant[name]["size"] = i
    assert sorted(plant) == sorted(names + ["machine", "pump-1"])
    rotary = plant.find({"kind": "rotary"})
    assert sorted(rotary) == sorted(names[::3])
    assert plant.find([("kind", "piston"), ("size", 4)]) == [names[4]]
    assert plant.find({"kind": "gear"}) == []
    assert plant.find_among([names[0], names[1], "no-such"], {"kind": "rotary"}) == [names[0]]


def test_object_text_goes_out_and_comes_back(tmp_path, plant):
    plant["pump-1"]["flow"] = 12.5
    plant["pump-1"]["ports"] = ["in", "out"]
    plant.create_object("spare")
    text = tmp_path / "plant.txt"
    plant.export_text(text, names=["pump-1", "machine"])
    written = text.read_text()
    assert "pump-1" in written and "spare" not in written

    with objdb.ObjectFile.import_new(tmp_path / "copy", text) as copy:
        assert sorted(copy) == ["machine", "pump-1"]
        assert copy["pump-1"]["flow"] == 12.5
        assert copy["pump-1"]["ports"] == ["in", "out"]
        assert copy["pump-1"].get("maker", inherit=True) == "ACME"
        more = tmp_path / "more.txt"
        more.write_text("Object: valve\n  size : 3\n")
        copy.import_text(more)
        assert copy["valve"]["size"] == 3.0


def test_json_goes_out_and_comes_back(tmp_path, plant):
    plant["pump-1"]["flow"] = 12.5
    plant["pump-1"]["ports"] = ["in", "out"]
    plant["pump-1"]["name"] = "Pump one"
    document = plant.to_json(indent=2)
    assert json.loads(document)["pump-1"] == {
        "type": ["machine"],
        "attributes": {"flow": 12.5, "ports": ["in", "out"], "name": "Pump one"},
    }
    with objdb.ObjectFile(tmp_path / "copy", create=True) as copy:
        copy.load_json(document)
        assert copy.to_dict() == plant.to_dict()
        assert copy["pump-1"].get("maker", inherit=True) == "ACME"


def test_calls_on_a_closed_file_are_refused(tmp_path):
    of = objdb.ObjectFile(tmp_path / "plant", create=True)
    with of:
        of.create_object("pump-1")
    with pytest.raises(objdb.Error):
        of.objects()


def test_the_library_is_the_one_asked_for():
    library = os.environ.get("OBJDB_LIBRARY")
    assert library is None or objdb._lib._name == library


def test_package_library_and_header_have_one_version():
    package = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    header = os.path.join(package, "..", "..", "include", "objdb", "objdb.h")
    with open(header) as f:
        parts = dict(re.findall(r"#define OBJDB_VERSION_(MAJOR|MINOR|PATCH) (\d+)", f.read()))
    from_header = "%s.%s.%s" % (parts["MAJOR"], parts["MINOR"], parts["PATCH"])
    with open(os.path.join(package, "pyproject.toml")) as f:
        from_package = re.search(r'^version = "([^"]+)"', f.read(), re.M).group(1)
    assert objdb.version() == from_header == from_package


# ---- the meaning of failures, the integrity check and progress ----

UNKNOWN_MEANING = "unknown result code"


def _object_text(path, count):
    """An object text of count objects, each with a type, a list and a number."""
    path.write_text("".join("Object: pump-%d\n  Type : machine\n  ports : in,\n    out\n"
                            "  flow : %d\n\n" % (i, i) for i in range(count)))
    return path


def _foreign_data_file(tmp_path):
    with objdb.ObjectFile(tmp_path / "foreign", create=True):
        pass
    (tmp_path / "foreign.d01").write_text("no records here")
    return objdb.ObjectFile(tmp_path / "foreign").open()


@pytest.mark.parametrize("call, result", [
    (lambda of, tmp: of.create_object("pump-1"), 10),
    (lambda of, tmp: objdb.ObjectFile(tmp / "missing").open(), 21),
    (lambda of, tmp: _foreign_data_file(tmp), 21),
    (lambda of, tmp: of["pump-1"]["colour"], 3),
    (lambda of, tmp: objdb.ObjectFile.import_new(tmp / "copy", tmp / "no-such.txt"), 26),
], ids=["object made twice", "missing file", "foreign data file", "no such value",
        "missing text"])
def test_failures_say_what_their_codes_mean(tmp_path, plant, call, result):
    with pytest.raises(objdb.Error) as raised:
        call(plant, tmp_path)
    e = raised.value
    assert e.result == result
    assert e.text == "ZEL - error %d." % result
    assert e.meaning and e.meaning != UNKNOWN_MEANING
    expected = "%s (result %d" % (e.meaning, result)
    if e.engine_result:
        expected += "; engine code %d" % e.engine_result
        if e.engine_meaning:
            expected += ": " + e.engine_meaning
    assert str(e).endswith(": " + expected + ")"), str(e)


def test_a_foreign_data_file_names_the_engine_code_and_its_meaning(tmp_path):
    with pytest.raises(objdb.Error) as raised:
        _foreign_data_file(tmp_path)
    assert raised.value.engine_result < 0
    assert raised.value.engine_meaning != ""
    assert raised.value.engine_meaning in str(raised.value)


def test_a_sound_file_checks_clean_and_a_damaged_one_does_not(tmp_path):
    with objdb.ObjectFile(tmp_path / "plant", create=True) as of:
        for i in range(40):
            of.create_object("pump-%d" % i)
            of["pump-%d" % i]["flow"] = i
        del of["pump-7"]
        sound = of.check()          # closes, walks, opens again
        assert sound.sound, sound.problems
        assert (sound.objects, sound.attributes, sound.repaired) == (39, 39, False)
        of["pump-1"]["flow"] = 100  # the file works on
        assert of["pump-1"]["flow"] == 100.0
    # One byte of the object index's key header changed: its keys can no longer be followed.
    index = tmp_path / "plant.d03"
    damaged = bytearray(index.read_bytes())
    damaged[22] ^= 0x5A
    index.write_bytes(bytes(damaged))
    report = objdb.check_file(tmp_path / "plant")
    assert not report.sound
    assert all(".d03" in line for line in report.problems), report.problems


def test_a_check_that_cannot_run_raises_its_code(tmp_path):
    with objdb.ObjectFile(tmp_path / "plant", create=True):
        pass
    os.remove(tmp_path / "plant.d02")
    with pytest.raises(objdb.Error) as raised:
        objdb.check_file(tmp_path / "plant")
    assert raised.value.result == 22
    assert raised.value.meaning != UNKNOWN_MEANING


def _growing(reports, work):
    assert reports
    assert all(each[0] == work for each in reports), reports
    figures = [each[1] for each in reports]
    assert figures == sorted(set(figures)), figures


def test_an_import_reports_growing_figures_up_to_the_whole(tmp_path):
    text = _object_text(tmp_path / "plant.txt", 400)
    reports = []
    with objdb.progress(lambda *report: reports.append(report)):
        with objdb.ObjectFile.import_new(tmp_path / "plant", text) as of:
            assert len(of) == 400
    _growing(reports, "import")
    assert len(reports) >= 2
    total = reports[-1][2]
    # Bytes of the text as the import reads it (its work copy may end with one more newline).
    assert text.stat().st_size <= total <= text.stat().st_size + 1
    assert all(each[2] == total for each in reports)
    assert reports[-1][1] == total


@pytest.mark.parametrize("work, call", [
    ("export", lambda of, tmp: of.export_text(tmp / "out.txt")),
    ("reorg", lambda of, tmp: of.reorganise()),
    ("check", lambda of, tmp: of.check()),
])
def test_export_reorganisation_and_check_report_their_work(tmp_path, work, call):
    text = _object_text(tmp_path / "plant.txt", 300)
    with objdb.ObjectFile.import_new(tmp_path / "plant", text) as of:
        reports = []
        with objdb.progress(lambda *report: reports.append(report)):
            call(of, tmp_path)
        _growing(reports, work)
        if work != "export":
            assert reports[-1][1] == reports[-1][2]
        assert len(of) == 300


def test_progress_blocks_nest_and_end_their_reports(tmp_path):
    text = _object_text(tmp_path / "plant.txt", 300)
    outer, inner = [], []
    with objdb.progress(lambda *report: outer.append(report)):
        with objdb.progress(lambda *report: inner.append(report)):
            objdb.ObjectFile.import_new(tmp_path / "a", text).close()
        assert inner and not outer
        objdb.ObjectFile.import_new(tmp_path / "b", text).close()
        assert outer
    count = len(outer)
    objdb.ObjectFile.import_new(tmp_path / "c", text).close()
    assert len(outer) == count


def test_a_raising_progress_function_is_raised_after_the_work_is_done(tmp_path):
    text = _object_text(tmp_path / "plant.txt", 300)
    calls = []

    def stop(*report):
        calls.append(report)
        raise RuntimeError("stop")

    with objdb.progress(stop):
        with pytest.raises(RuntimeError):
            objdb.ObjectFile.import_new(tmp_path / "plant", text)
        assert len(calls) == 1      # the rest of the call's reports were dropped
        with objdb.ObjectFile(tmp_path / "plant") as of:
            assert len(of) == 300   # the import ran to its end
            with pytest.raises(RuntimeError):
                of.check()          # the next call reports afresh
            assert len(calls) == 2
            assert len(of) == 300   # and the file is open again
