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
