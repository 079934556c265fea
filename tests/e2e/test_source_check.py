"""scripts/check-source: the map in ARCHITECTURE.md, the length of functions
and the first include, on small trees made for each fault and on this one."""
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "check-source"

MAP = "The files: `a.cpp`, `lvtypes/b.cpp`, `version/c.h`.\n"


def body(lines):
    """A function of `lines` lines, from its name to its closing brace."""
    inner = "\n".join(f"  x += {i};" for i in range(lines - 2))
    return f"int f(int x) {{\n{inner}\n}}\n"


def check(tmp_path, files, architecture=MAP):
    (tmp_path / "ARCHITECTURE.md").write_text(architecture)
    base = {"cmd/skarnwell/a.cpp": '#include "a.h"\n', "cmd/skarnwell/a.h": "#pragma once\n",
            "lvtypes/b.cpp": '#include "lvtypes/b.h"\n', "lvtypes/b.h": "#pragma once\n",
            "version/c.h": "#pragma once\n"}
    base.update(files)
    for name, text in base.items():
        path = tmp_path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    r = subprocess.run([str(SCRIPT), str(tmp_path)], capture_output=True, text=True, timeout=60)
    return r.returncode, r.stderr


# Braces, quotes and apostrophes that are no code: a checker that counted them
# would see f run on to the end of the file, past the 70 lines of g.
NOT_CODE = r'''
  const char* s = "{ \" {";
  char c = '{';
  char q = '\'';
  // {
  /* { */
  const char* raw = R"x( { )" { )x";
  long n = 1'000'000 + 0xFF'FF;
#define OPEN {
'''


@pytest.mark.parametrize("files,faults", [
    ({}, []),
    ({"cmd/skarnwell/a.cpp": '#include "a.h"\n' + body(60)}, []),
    ({"cmd/skarnwell/a.cpp": '#include "a.h"\n\n' + body(61)},
     ["cmd/skarnwell/a.cpp:3: function 'f' is 61 lines (at most 60)"]),
    # The signature counts from the line of the name, over several lines too.
    ({"cmd/skarnwell/a.cpp": '#include "a.h"\nint f(int x,\n  int y) const {\n' + "\n" * 58
      + "}\n"}, ["cmd/skarnwell/a.cpp:2: function 'f' is 61 lines (at most 60)"]),
    ({"cmd/skarnwell/a.cpp": '#include "a.h"\nint f() {' + NOT_CODE + "}\n"
      + body(70).replace("int f(", "int g(")},
     ["cmd/skarnwell/a.cpp:12: function 'g' is 70 lines (at most 60)"]),
    # A lambda, a member function, a block: each counted where it is.
    ({"lvtypes/b.cpp": '#include "lvtypes/b.h"\nconst auto k = [] {\n' + "\n" * 60 + "}();\n"},
     ["lvtypes/b.cpp:2: function 'lambda' is 62 lines (at most 60)"]),
    ({"lvtypes/b.cpp": '#include "lvtypes/b.h"\nstruct S {\n  int m() const noexcept {\n'
      + "\n" * 59 + "  }\n};\n"},
     ["lvtypes/b.cpp:3: function 'm' is 61 lines (at most 60)"]),
    ({"lvtypes/b.cpp": '#include "lvtypes/b.h"\nnamespace n {\nstruct S {\n' + "\n" * 70
      + "};\nauto h = S{};\n}\n"}, []),
    ({"cmd/skarnwell/a.cpp": '#include "a.h"\nvoid f() {\n  if (true) {\n' + "\n" * 70
      + "  }\n}\n"}, ["cmd/skarnwell/a.cpp:2: function 'f' is 74 lines (at most 60)"]),
    # The first include.
    ({"cmd/skarnwell/a.cpp": '// a\n#include <string>\n#include "a.h"\n'},
     ['cmd/skarnwell/a.cpp:2: first include is <string>, not its own header "a.h"']),
    ({"lvtypes/b.cpp": '#include "b.h"\n'},
     ['lvtypes/b.cpp:1: first include is "b.h", not its own header "lvtypes/b.h"']),
    ({"lvtypes/b.cpp": "int x;\n"},
     ['lvtypes/b.cpp:1: includes nothing; its first include must be "lvtypes/b.h"']),
    ({"cmd/skarnwell/main.cpp": "#include <cstdio>\n"},
     ["cmd/skarnwell/main.cpp:1: not named in ARCHITECTURE.md's map"]),
    ({"cmd/skarnwell/netbox/funcs_nbclient.cpp": '#include "netbox/nbclient.h"\n'},
     ["cmd/skarnwell/netbox/funcs_nbclient.cpp:1: not named in ARCHITECTURE.md's map"]),
    ({"cmd/skarnwell/funcs_x.cpp": '#include "x.h"\n'},
     ["cmd/skarnwell/funcs_x.cpp:1: not named in ARCHITECTURE.md's map",
      "cmd/skarnwell/funcs_x.cpp:1: a funcs_*.cpp file unknown to scripts/check-source: "
      "add the header of its type to TYPE_HEADERS"]),
    # An include that climbs gets around the folders the build allows.
    ({"cmd/skarnwell/a.cpp": '#include "a.h"\n#include "../lvtypes/b.h"\n#include "/x/y.h"\n'},
     ['cmd/skarnwell/a.cpp:2: include "../lvtypes/b.h" climbs out of the folders; '
      "name it from its library's folder",
      'cmd/skarnwell/a.cpp:3: include "/x/y.h" climbs out of the folders; '
      "name it from its library's folder"]),
    # The map: a file is named by its path from its folder's root, or by its
    # bare name when no other file has it; its header or source names it too.
    ({"version/d.cpp": '#include "version/d.h"\n', "version/d.h": ""},
     ["version/d.cpp:1: not named in ARCHITECTURE.md's map",
      "version/d.h:1: not named in ARCHITECTURE.md's map"]),
    ({"version/a.h": ""}, ["version/a.h:1: not named in ARCHITECTURE.md's map"]),
])
def test_faults_are_named_by_file_and_line(tmp_path, files, faults):
    status, err = check(tmp_path, files)
    if faults:
        lines = err.splitlines()
        assert sorted(lines[:-1]) == sorted(faults)
        assert lines[-1] == f"check-source: {len(faults)} fault(s)"
        assert status == 1
    else:
        assert (status, err) == (0, "")


def test_a_bare_name_serves_a_file_of_one_folder(tmp_path):
    status, err = check(tmp_path, {"lvtypes/e.cpp": '#include "lvtypes/e.h"\n',
                                   "lvtypes/e.h": ""}, MAP + "And `e.h`.\n")
    assert (status, err) == (0, "")


def test_a_file_of_a_subsystem_is_named_from_its_folder(tmp_path):
    files = {"cmd/skarnwell/sub/d.cpp": '#include "d.h"\n', "cmd/skarnwell/sub/d.h": ""}
    status, err = check(tmp_path, files, MAP + "And `sub/d.cpp`.\n")
    assert err.splitlines() == [
        'cmd/skarnwell/sub/d.cpp:1: first include is "d.h", not its own header "sub/d.h"',
        "check-source: 1 fault(s)"]
    files["cmd/skarnwell/sub/d.cpp"] = '#include "sub/d.h"\n'
    assert check(tmp_path, files, MAP + "And `sub/d.cpp`.\n") == (0, "")


def test_this_tree_keeps_the_rules():
    r = subprocess.run([str(SCRIPT)], capture_output=True, text=True, timeout=60)
    assert (r.returncode, r.stderr) == (0, "")
