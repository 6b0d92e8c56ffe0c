#!/usr/bin/python3
"""Writes the small test fonts of the font-kit tests into the folder given as the argument.

Every font has box glyphs only; what matters are the tables: names, OS/2 (weight, fsType,
fsSelection), STAT, fvar and the character maps.
"""
import sys
from pathlib import Path

from fontTools.fontBuilder import FontBuilder
from fontTools.otlLib.builder import buildStatTable
from fontTools.pens.ttGlyphPen import TTGlyphPen

LATIN = [chr(c) for c in range(0x20, 0x7F)]
HANGUL = list("가나다한글")
# Beyond the basic plane, so that only a format 12 character map reaches it.
SUPPLEMENTARY = ["\U00020000"]


def box(width):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, 700))
    pen.lineTo((width - 50, 700))
    pen.lineTo((width - 50, 0))
    pen.closePath()
    return pen.glyph()


def build(path, names, chars=LATIN, weight=400, fs_type=0, fs_selection=0x40, os2_version=4, stat=None, fvar=None):
    fb = FontBuilder(1000, isTTF=True)
    glyphs = [".notdef"] + [f"u{ord(c):04X}" for c in chars]
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap({ord(c): f"u{ord(c):04X}" for c in chars})
    fb.setupGlyf({g: box(600) for g in glyphs})
    fb.setupHorizontalMetrics({g: (600, 50) for g in glyphs})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable(names, mac=True)
    fb.setupOS2(
        version=os2_version,
        usWeightClass=weight,
        fsType=fs_type,
        fsSelection=fs_selection,
        achVendID="KOVA",
        sTypoAscender=800,
        sTypoDescender=-200,
        usWinAscent=800,
        usWinDescent=200,
        panose=_panose(),
        ulUnicodeRange1=0x8000_0003,
        ulCodePageRange1=0x0008_0001,
    )
    fb.setupPost()
    if fvar:
        fb.setupFvar(fvar, [])
    if stat:
        buildStatTable(fb.font, stat)
    fb.save(str(path))


def _panose():
    from fontTools.ttLib.tables.O_S_2f_2 import Panose

    p = Panose()
    for i, field in enumerate(
        ["bFamilyType", "bSerifStyle", "bWeight", "bProportion", "bContrast", "bStrokeVariation",
         "bArmStyle", "bLetterForm", "bMidline", "bXHeight"]
    ):
        setattr(p, field, i + 1)
    return p


def sans(style="Regular", **extra):
    names = {
        "familyName": "Kova Test Sans",
        "styleName": style,
        "psName": f"KovaTestSans-{style}",
        "fullName": f"Kova Test Sans {style}",
        "version": "Version 1.000",
    }
    names.update(extra)
    return names


def main(out):
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    everything = LATIN + HANGUL + SUPPLEMENTARY
    build(out / "plain.ttf", sans(), chars=everything)
    build(out / "bold.ttf", sans("Bold"), chars=everything, weight=700, fs_selection=0x20)
    build(out / "latin.ttf", sans(familyName="Kova Latin Only", psName="KovaLatinOnly-Regular",
                                  fullName="Kova Latin Only Regular"))
    for fs in (2, 4, 8):
        build(out / f"fstype{fs}.ttf", sans(familyName=f"Kova Type {fs}", psName=f"KovaType{fs}-Regular",
                                            fullName=f"Kova Type {fs} Regular"), fs_type=fs)
    build(out / "bitmap.ttf", sans(familyName="Kova Bitmap", psName="KovaBitmap-Regular",
                                   fullName="Kova Bitmap Regular"), fs_type=0x0200)
    build(out / "variable.ttf", sans(familyName="Kova Flex", psName="KovaFlex-Regular", fullName="Kova Flex Regular"),
          fvar=[("wght", 100, 400, 900, "Weight")])
    # A display optical size sold as a family of its own: legacy family differs from the
    # typographic one, and STAT names a non-elidable opsz value.
    build(
        out / "optical.ttf",
        {
            "familyName": "Kova Optic Display",
            "styleName": "Regular",
            "typographicFamily": "Kova Optic",
            "typographicSubfamily": "Display",
            "psName": "KovaOptic-Display",
            "fullName": "Kova Optic Display",
            "version": "Version 1.000",
        },
        stat=[{"tag": "opsz", "name": "Optical size", "values": [{"value": 72, "name": "Display", "flags": 0}]}],
    )
    # The same names with the opsz value marked elidable: an ordinary member of the family.
    build(
        out / "optical-elidable.ttf",
        {
            "familyName": "Kova Optic Text",
            "styleName": "Regular",
            "typographicFamily": "Kova Optic",
            "typographicSubfamily": "Text",
            "psName": "KovaOptic-Text",
            "fullName": "Kova Optic Text",
            "version": "Version 1.000",
        },
        stat=[{"tag": "opsz", "name": "Optical size", "values": [{"value": 12, "name": "Text", "flags": 2}]}],
    )


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_fonts.py <output folder>")
    main(sys.argv[1])
