#!/usr/bin/env python3
"""scripts/long-functions against a temporary tree: copies of two of our sources with long bodies
added in the shapes a line-based count misses. Usage: LongFunctionsTest.py <guard> <source root>"""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

GUARD = SOURCES = None
CPP, HEADER = "src/platform/Clock.cpp", "src/platform/Clock.h"


def statements(count, indent="    "):
    return "".join(f"{indent}total += {i};\n" for i in range(count))


def brace_on_its_line(lines):
    """A free function of `lines` lines, its brace on the signature's line."""
    return f"int LongOnItsLine(int total) {{\n{statements(lines - 3)}    return total;\n}}\n"


# Each case adds a body to one of the two files; `refused` names the function the guard must name,
# or is None where the tree must pass.
CASES = [
    ("brace on the signature's line", CPP, brace_on_its_line(81), "LongOnItsLine"),
    ("inline in a header", HEADER,
     "class CLongInline {\npublic:\n    int Sum(int total) const\n    {\n"
     f"{statements(79, ' ' * 8)}        return total;\n    }}\n}};\n", "CLongInline::Sum"),
    ("member of a local class", CPP,
     "void WithLocalClass()\n{\n    struct CLocal {\n        int Step(int total) {\n"
     f"{statements(80, ' ' * 12)}            return total;\n        }}\n    }};\n}}\n",
     "WithLocalClass::CLocal::Step"),
    ("lambda outside a function", CPP,
     f"const auto kLongLambda = [](int total) {{\n{statements(80)}    return total;\n}};\n", "kLongLambda"),
    # Braces and quotes inside literals and comments must not end the body early.
    ("braces inside literals and comments", CPP,
     "int WithLiterals(int total) {\n    const int many = 1'000; const char brace = '}';\n"
     "    const char* text = \"}\\\"}\"; // }\n    const char* raw = R\"x(}\")x\"; /* } */\n"
     f"    (void)brace; (void)text; (void)raw; total += many;\n{statements(76)}    return total;\n}}\n",
     "WithLiterals"),
    ("80 lines with the brace on the signature's line", CPP, brace_on_its_line(80), None),
    ("the copies as they are", CPP, "", None),
]


class Tree:
    """A temporary root holding the guard, an empty baseline and copies of the two sources."""

    def __init__(self, test):
        folder = tempfile.TemporaryDirectory()
        test.addCleanup(folder.cleanup)
        self.root = pathlib.Path(folder.name)
        (self.root / "scripts").mkdir()
        shutil.copy2(GUARD, self.root / "scripts" / "long-functions")
        self.baseline = self.root / "scripts" / "size-baseline"
        self.baseline.write_text("")
        for name in (CPP, HEADER):
            (self.root / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy(SOURCES / name, self.root / name)

    def append(self, name, text):
        with open(self.root / name, "a") as file:
            file.write("\n" + text)

    def run(self, *options):
        guard = self.root / "scripts" / "long-functions"
        done = subprocess.run([str(guard), "--root", str(self.root), *options], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


class LongFunctionsGuard(unittest.TestCase):
    def test_refuses_a_long_body_whatever_its_shape(self):
        for shape, name, text, refused in CASES:
            with self.subTest(shape):
                tree = Tree(self)
                tree.append(name, text)
                code, output = tree.run()
                if refused:
                    self.assertEqual(code, 1, output)
                    self.assertIn(f"{name} {refused}: ", output)
                else:
                    self.assertEqual(code, 0, output)

    def test_update_lowers_the_baseline_and_never_raises_it(self):
        key = f"{CPP} LongOnItsLine"
        # (lines the function has, baseline before, exit code, baseline after)
        for lines, before, code, after in [
            (95, f"90 {key}\n", 1, f"90 {key}\n"),  # grown: refused, and the entry stays
            (85, f"90 {key}\n", 0, f"85 {key}\n"),  # shortened: the entry follows
            (70, f"90 {key}\n", 0, ""),  # under the limit: the entry goes
            (85, "", 1, ""),  # new: refused, and never added
        ]:
            with self.subTest(lines=lines, baseline=before):
                tree = Tree(self)
                tree.append(CPP, brace_on_its_line(lines))
                tree.baseline.write_text(before)
                result, output = tree.run("--update")
                self.assertEqual(result, code, output)
                self.assertEqual(tree.baseline.read_text(), after)


if __name__ == "__main__":
    GUARD, SOURCES = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    unittest.main(argv=sys.argv[:1])
