#!/usr/bin/env python3
"""Writes character_classes.cpp: how pluvenor-inspect draws each code point,
the canonical decompositions and combining classes that NFC needs, and the
script sets of UTS #39, from the Unicode Character Database's own files
(Debian's unicode-data package puts them in /usr/share/unicode).

    python3 tools/inspect/generate_character_classes.py [UCD_DIRECTORY] > tools/inspect/character_classes.cpp
"""
import os
import re
import sys

# Graphic characters whose glyph is empty, which no property of the UCD
# names: Unicode's names for them say so.
BLANK_SYMBOLS = ["BRAILLE PATTERN BLANK", "MUSICAL SYMBOL NULL NOTEHEAD", "KHITAN SMALL SCRIPT FILLER"]

# UTS #39's augmented script sets: a Han, Kana or Hangul text is also
# Japanese, Korean or Han with Bopomofo.
AUGMENTED = {"Hani": ["Hanb", "Jpan", "Kore"], "Hira": ["Jpan"], "Kana": ["Jpan"], "Hang": ["Kore"],
             "Bopo": ["Hanb"]}
AUGMENTED_NAMES = {"Hanb": "Han with Bopomofo", "Jpan": "Japanese", "Kore": "Korean"}

END = 0x110000


def data_lines(path):
    """(fields, comment) of each data line of a UCD file."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            data, _, comment = line.partition("#")
            if data.strip():
                yield [field.strip() for field in data.split(";")], comment.strip()


def code_points(field):
    first, _, last = field.partition("..")
    return range(int(first, 16), int(last or first, 16) + 1)


def version_of(path):
    with open(path, encoding="utf-8") as f:
        match = re.match(r"# \S+-(\d+\.\d+\.\d+)\.txt", f.readline())
    if not match:
        sys.exit("%s names no Unicode version on its first line" % path)
    return match.group(1)


class Database:
    def __init__(self, directory):
        self.path = lambda name: os.path.join(directory, name)
        versions = {version_of(self.path(name)) for name in
                    ("DerivedCoreProperties.txt", "DerivedNormalizationProps.txt", "EastAsianWidth.txt",
                     "Scripts.txt", "ScriptExtensions.txt", "PropertyValueAliases.txt",
                     "auxiliary/GraphemeBreakProperty.txt")}
        if len(versions) != 1:
            sys.exit("the files of %s are of several Unicode versions: %s" % (directory, sorted(versions)))
        self.version = versions.pop()
        self.read_unicode_data()
        self.ignorable = self.property_set("DerivedCoreProperties.txt", "Default_Ignorable_Code_Point")
        self.composition_excluded = self.property_set("DerivedNormalizationProps.txt", "Full_Composition_Exclusion")
        self.prepended = self.property_set("auxiliary/GraphemeBreakProperty.txt", "Prepend")
        self.wide = set()
        for fields, _ in data_lines(self.path("EastAsianWidth.txt")):
            if fields[1] in ("W", "F"):
                self.wide.update(code_points(fields[0]))

    def read_unicode_data(self):
        self.category = {}
        self.combining = {}
        self.decomposition = {}
        self.name = {}
        first = None
        for fields, _ in data_lines(self.path("UnicodeData.txt")):
            point = int(fields[0], 16)
            if fields[1].endswith(", First>"):
                first = point
                continue
            points = range(first, point + 1) if fields[1].endswith(", Last>") else [point]
            for p in points:
                self.category[p] = fields[2]
                if int(fields[3]):
                    self.combining[p] = int(fields[3])
            self.name[fields[1]] = point
            if fields[5] and not fields[5].startswith("<"):
                self.decomposition[point] = [int(part, 16) for part in fields[5].split()]

    def property_set(self, file_name, property_name):
        points = set()
        for fields, _ in data_lines(self.path(file_name)):
            if fields[1] == property_name:
                points.update(code_points(fields[0]))
        return points

    def blank_symbols(self):
        missing = [name for name in BLANK_SYMBOLS if name not in self.name]
        if missing:
            sys.exit("UnicodeData.txt has no %s" % ", ".join(missing))
        return {self.name[name] for name in BLANK_SYMBOLS}


def glyphs(db):
    blank = db.blank_symbols()
    for point in range(END):
        category = db.category.get(point, "Cn")
        if category[0] not in "LMNPS" or point in db.ignorable or point in blank:
            yield "hidden"
        elif category in ("Mn", "Me"):
            yield "combining"
        elif point in db.prepended:
            yield "prepended"
        elif point in db.wide:
            yield "wide"
        else:
            yield "narrow"


def runs(values):
    """(first code point, value) where each run of equal values starts."""
    out = []
    for point, value in enumerate(values):
        if not out or out[-1][1] != value:
            out.append((point, value))
    return out


def check_quick_check(db):
    """NFC_QC, as the tool derives it from the decompositions, is the UCD's."""
    seconds = {parts[1] for point, parts in db.decomposition.items()
               if len(parts) == 2 and point not in db.composition_excluded}
    seconds.update(range(0x1161, 0x1176), range(0x11A8, 0x11C3))  # Hangul vowels and trailing consonants
    derived = {p: "N" for p in db.composition_excluded if p in db.decomposition}
    derived.update({p: "M" for p in seconds})
    given = {}
    for fields, _ in data_lines(db.path("DerivedNormalizationProps.txt")):
        if fields[1] == "NFC_QC":
            for p in code_points(fields[0]):
                given[p] = fields[2]
    if derived != given:
        differ = sorted(p for p in set(derived) | set(given) if derived.get(p) != given.get(p))
        sys.exit("NFC_QC derived from the decompositions differs from DerivedNormalizationProps.txt at %s" %
                 ", ".join("U+%04X (derived %s, the file %s)" % (p, derived.get(p, "Y"), given.get(p, "Y"))
                           for p in differ[:5]))


def script_sets(db):
    codes = {}
    names = {}
    for fields, _ in data_lines(db.path("PropertyValueAliases.txt")):
        if fields[0] == "sc":
            codes[fields[2]] = fields[1]
            names[fields[1]] = fields[2].replace("_", " ")
    script = ["Zzzz"] * END
    for fields, _ in data_lines(db.path("Scripts.txt")):
        for p in code_points(fields[0]):
            script[p] = codes[fields[1]]
    extensions = {}
    for fields, _ in data_lines(db.path("ScriptExtensions.txt")):
        for p in code_points(fields[0]):
            extensions[p] = fields[1].split()
    real = sorted(code for code in names if code not in ("Zyyy", "Zinh", "Zzzz"))
    order = real + sorted(AUGMENTED_NAMES)
    names.update(AUGMENTED_NAMES)
    index = {code: i for i, code in enumerate(order)}

    def augmented(point):
        members = extensions.get(point, [script[point]])
        if any(code in ("Zyyy", "Zinh", "Zzzz") for code in members):
            return ()  # every script
        full = set(members)
        for code in members:
            full.update(AUGMENTED.get(code, []))
        return tuple(sorted(index[code] for code in full))

    sets = [()]
    set_index = {(): 0}

    def set_of(point):
        members = augmented(point)
        if members not in set_index:
            set_index[members] = len(sets)
            sets.append(members)
        return set_index[members]

    return [names[code] for code in order], sets, runs(set_of(p) for p in range(END))


def write_table(out, declaration, items):
    """The items, as many to a line as 120 columns hold."""
    out.write("%s = {\n" % declaration)
    line = "   "
    for item in items:
        if len(line) + 1 + len(item) > 120:
            out.write(line + "\n")
            line = "   "
        line += " " + item
    out.write(line + "\n};\n")


def main():
    db = Database(sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode")
    check_quick_check(db)
    out = sys.stdout
    out.write("// Generated by generate_character_classes.py from the Unicode Character Database %s;\n"
              "// do not edit.\n\n" % db.version)
    out.write('#include "character_classes.h"\n\n')
    out.write("// clang-format off\n")
    out.write('const char unicodeVersion[] = "%s";\n\n' % db.version)

    out.write("namespace {\nconstexpr Glyph h = Glyph::hidden, n = Glyph::narrow, w = Glyph::wide, c = Glyph::combining,\n"
              "                p = Glyph::prepended;\n}\n\n")
    write_table(out, "const GlyphRange glyphRanges[]",
                ["{0x%X, %s}," % (point, kind[0]) for point, kind in runs(glyphs(db))])
    out.write("const std::size_t glyphRangeCount = sizeof glyphRanges / sizeof glyphRanges[0];\n\n")

    combining_runs = runs(db.combining.get(p, 0) for p in range(END))
    write_table(out, "const CombiningClassRange combiningClassRanges[]",
                ["{0x%X, %d}," % run for run in combining_runs])
    out.write("const std::size_t combiningClassRangeCount =\n"
              "    sizeof combiningClassRanges / sizeof combiningClassRanges[0];\n\n")

    decompositions = []
    for point in sorted(db.decomposition):
        parts = db.decomposition[point] + [0]
        composes = len(db.decomposition[point]) == 2 and point not in db.composition_excluded
        decompositions.append("{0x%X, 0x%X, 0x%X, %s}," % (point, parts[0], parts[1], "1" if composes else "0"))
    write_table(out, "const Decomposition decompositions[]", decompositions)
    out.write("const std::size_t decompositionCount = sizeof decompositions / sizeof decompositions[0];\n\n")

    names, sets, set_runs = script_sets(db)
    write_table(out, "const char* const scriptNames[]", ['"%s",' % name for name in names])
    out.write("const std::size_t scriptCount = sizeof scriptNames / sizeof scriptNames[0];\n\n")
    members = []
    starts = []
    for script_set in sets:
        starts.append(len(members))
        members.extend(script_set)
    starts.append(len(members))
    write_table(out, "const unsigned char scriptSetMembers[]", ["%d," % m for m in members])
    write_table(out, "const unsigned short scriptSetStarts[]", ["%d," % s for s in starts])
    write_table(out, "const ScriptSetRange scriptSetRanges[]", ["{0x%X, %d}," % run for run in set_runs])
    out.write("const std::size_t scriptSetRangeCount = sizeof scriptSetRanges / sizeof scriptSetRanges[0];\n")
    out.write("// clang-format on\n")


main()
