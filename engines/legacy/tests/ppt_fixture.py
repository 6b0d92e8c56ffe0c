"""A small PPTX generator for the PPT interop test: LibreOffice turns its
output into the PPT fixture. It writes exactly the features the converter
must carry (placeholders, runs, bullets and levels, shapes with rotation and
flips, a group, pictures, notes, links, a table with rows of their own heights
and borders) and nothing else."""
import base64
import struct
import zlib
import zipfile

EMU = 914400
SLIDE_W, SLIDE_H = 10 * EMU, int(7.5 * EMU)

NS = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"

JPEG = base64.b64decode(
    "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAoHBwgHBgoICAgLCgoLDhgQDg0NDh0VFhEYIx8lJCIfIiEmKzcvJik0KSEiMEExNDk7Pj4+JS5ESUM8S"
    "Dc9Pjv/2wBDAQoLCw4NDhwQEBw7KCIoOzs7Ozs7Ozs7Ozs7Ozs7Ozs7Ozs7Ozs7Ozs7Ozs7Ozs7Ozs7Ozs7Ozs7Ozs7Ozs7Ozv/wAARCAAMABADASIAAh"
    "EBAxEB/8QAFgABAQEAAAAAAAAAAAAAAAAAAAUG/8QAGRAAAQUAAAAAAAAAAAAAAAAAAAITFFFh/8QAFQEBAQAAAAAAAAAAAAAAAAAABQb/xAAXEQADAQ"
    "AAAAAAAAAAAAAAAAAAAxZh/9oADAMBAAIRAxEAPwDFS9EvSO4qw4qyxl0YO0bj/9k=")


def png(width, height, seed):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + bytes(v for x in range(width)
                                   for v in ((x * 13 + y * 7 + seed) % 256, (x * seed) % 256, (y * 29 + seed) % 256))
                    for y in range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


PNG = png(24, 18, 5)


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def xfrm(x, y, w, h, rot=0, flip_h=False, flip_v=False):
    attrs = (f' rot="{rot * 60000}"' if rot else "") + (' flipH="1"' if flip_h else "") + \
        (' flipV="1"' if flip_v else "")
    return f'<a:xfrm{attrs}><a:off x="{x}" y="{y}"/><a:ext cx="{w}" cy="{h}"/></a:xfrm>'


def run(text, size=None, bold=False, italic=False, color=None, font=None, link=None):
    attrs = ' lang="en-US"' + (f' sz="{size * 100}"' if size else "") + (' b="1"' if bold else "") + \
        (' i="1"' if italic else "")
    inner = (f'<a:solidFill><a:srgbClr val="{color}"/></a:solidFill>' if color else "") + \
        (f'<a:latin typeface="{font}"/>' if font else "") + \
        (f'<a:hlinkClick r:id="{link}"/>' if link else "")
    return f'<a:r><a:rPr{attrs}>{inner}</a:rPr><a:t>{esc(text)}</a:t></a:r>'


def para(runs, level=0, align=None, bullet=None):
    attrs = (f' lvl="{level}"' if level else "") + (f' algn="{align}"' if align else "")
    inner = ""
    if bullet == "none":
        inner = "<a:buNone/>"
    elif bullet:
        inner = f'<a:buFont typeface="Arial"/><a:buChar char="{bullet}"/>'
    ppr = f"<a:pPr{attrs}>{inner}</a:pPr>" if attrs or inner else ""
    return f"<a:p>{ppr}{''.join(runs)}</a:p>"


def body(paras, anchor=None):
    a = f' anchor="{anchor}"' if anchor else ""
    return f'<p:txBody><a:bodyPr wrap="square"{a}/><a:lstStyle/>{"".join(paras)}</p:txBody>'


def placeholder(sid, name, ph, box, paras):
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{sid}" name="{name}"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr>'
            f'<p:nvPr>{ph}</p:nvPr></p:nvSpPr><p:spPr>{xfrm(*box)}</p:spPr>{body(paras)}</p:sp>')


def shape(sid, name, geom, box, fill=None, line=None, paras=None, rot=0, flip_h=False, flip_v=False, txbox=False):
    fill_xml = f'<a:solidFill><a:srgbClr val="{fill}"/></a:solidFill>' if fill else "<a:noFill/>"
    line_xml = f'<a:ln w="19050"><a:solidFill><a:srgbClr val="{line}"/></a:solidFill></a:ln>' if line else \
        "<a:ln><a:noFill/></a:ln>"
    text = body(paras or [para([])], anchor="ctr" if not txbox else None)
    tx = ' txBox="1"' if txbox else ""
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{sid}" name="{name}"/><p:cNvSpPr{tx}/>'
            f'<p:nvPr/></p:nvSpPr><p:spPr>{xfrm(*box, rot, flip_h, flip_v)}<a:prstGeom prst="{geom}">'
            f'<a:avLst/></a:prstGeom>{fill_xml}{line_xml}</p:spPr>{text}</p:sp>')


def picture(sid, name, rid, box):
    return (f'<p:pic><p:nvPicPr><p:cNvPr id="{sid}" name="{name}"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
            f'<p:blipFill><a:blip r:embed="{rid}"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>'
            f'<p:spPr>{xfrm(*box)}<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')


def group(sid, box, children):
    x, y, w, h = box
    return (f'<p:grpSp><p:nvGrpSpPr><p:cNvPr id="{sid}" name="Group {sid}"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
            f'<p:grpSpPr><a:xfrm><a:off x="{x}" y="{y}"/><a:ext cx="{w}" cy="{h}"/><a:chOff x="{x}" y="{y}"/>'
            f'<a:chExt cx="{w}" cy="{h}"/></a:xfrm></p:grpSpPr>{"".join(children)}</p:grpSp>')


def table(sid, box, col_w, row_h, cells):
    """A table with a thin black border on every cell side; rows of the given heights."""
    x, y, w, h = box
    side = ''.join(f'<a:{t} w="12700"><a:solidFill><a:srgbClr val="000000"/></a:solidFill></a:{t}>'
                   for t in ("lnL", "lnR", "lnT", "lnB"))
    rows = "".join(
        f'<a:tr h="{rh}">' + "".join(
            f'<a:tc><a:txBody><a:bodyPr/><a:lstStyle/>{para([run(text, 18)])}</a:txBody><a:tcPr>{side}</a:tcPr></a:tc>'
            for text in row) + "</a:tr>"
        for rh, row in zip(row_h, cells))
    grid = "".join(f'<a:gridCol w="{col_w}"/>' for _ in cells[0])
    return (f'<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="{sid}" name="Table {sid}"/><p:cNvGraphicFramePr>'
            f'<a:graphicFrameLocks noGrp="1"/></p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr>'
            f'<p:xfrm><a:off x="{x}" y="{y}"/><a:ext cx="{w}" cy="{h}"/></p:xfrm><a:graphic>'
            f'<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl><a:tblPr/>'
            f'<a:tblGrid>{grid}</a:tblGrid>{rows}</a:tbl></a:graphicData></a:graphic></p:graphicFrame>')


def inch(v):
    return int(v * EMU)


TITLE_BOX = (inch(0.5), inch(0.3), inch(9), inch(1.2))
BODY_BOX = (inch(0.5), inch(1.7), inch(9), inch(5.3))

# Slide text: what each slide must show, so the comparison knows the content.
SLIDES = [
    {  # 1: title slide
        "layout": 1,
        "shapes": [
            placeholder(2, "Title 1", '<p:ph type="ctrTitle"/>', (inch(0.75), inch(2.3), inch(8.5), inch(1.6)),
                        [para([run("Quarterly Review 2026", 40, bold=True)], align="ctr")]),
            placeholder(3, "Subtitle 2", '<p:ph type="subTitle" idx="1"/>',
                        (inch(1.5), inch(4.2), inch(7), inch(1.4)),
                        [para([run("Prepared by the planning team", 24, color="1F4E79")], align="ctr",
                              bullet="none")]),
        ],
    },
    {  # 2: title and bulleted body with levels, styles, colours and a link
        "layout": 2,
        "links": {"rIdL1": "https://example.com/report?q=1&x=2"},
        "shapes": [
            placeholder(2, "Title 1", '<p:ph type="title"/>', TITLE_BOX, [para([run("Agenda and goals", 36)])]),
            placeholder(3, "Content 2", '<p:ph idx="1"/>', BODY_BOX, [
                para([run("Revenue grew in every region", 24)], bullet="\u2022"),
                para([run("North: ", 20, bold=True), run("up 12 percent", 20, italic=True)], level=1,
                     bullet="\u2013"),
                para([run("South: ", 20, bold=True), run("steady", 20, color="C00000")], level=1, bullet="\u2013"),
                para([run("Details in the ", 18), run("full report", 18, link="rIdL1")], level=2, bullet="\u2022"),
                para([run("서울 사무소 개설", 24, font="Noto Sans CJK KR")], bullet="\u2022"),
            ]),
        ],
        "notes": "Speak about regional growth first. Then the Seoul office.",
    },
    {  # 3: shapes, rotation, flips, a group and a text box
        "layout": 6,
        "shapes": [
            shape(2, "Rect", "rect", (inch(0.5), inch(0.5), inch(2.5), inch(1.5)), fill="4472C4", line="1F3864",
                  paras=[para([run("Plan", 20, color="FFFFFF", bold=True)], align="ctr")]),
            shape(3, "Oval", "ellipse", (inch(3.5), inch(0.5), inch(2.5), inch(1.5)), fill="ED7D31", rot=30,
                  paras=[para([run("Build", 20)], align="ctr")]),
            shape(4, "Triangle", "triangle", (inch(6.5), inch(0.5), inch(2.5), inch(1.5)), fill="A5A5A5",
                  flip_v=True),
            shape(5, "Arrow", "rightArrow", (inch(0.5), inch(2.5), inch(3), inch(1)), fill="70AD47", flip_h=True),
            group(6, (inch(4), inch(2.5), inch(5), inch(2)), [
                shape(7, "Left", "roundRect", (inch(4), inch(2.5), inch(2), inch(2)), fill="FFC000",
                      paras=[para([run("Ship", 18)], align="ctr")]),
                shape(8, "Right", "diamond", (inch(7), inch(2.5), inch(2), inch(2)), fill="5B9BD5"),
            ]),
            shape(9, "Note box", "rect", (inch(0.5), inch(5), inch(9), inch(1.5)), txbox=True, paras=[
                para([run("Right aligned note in Liberation Serif", 16, font="Liberation Serif")], align="r"),
                para([run("Second line, centred", 14, italic=True)], align="ctr"),
            ]),
        ],
        "notes": "Shapes slide notes: mention the rotated oval.",
    },
    {  # 4: pictures
        "layout": 6,
        "media": {"rIdP1": ("image1.png", PNG), "rIdP2": ("image2.jpeg", JPEG)},
        "shapes": [
            placeholder(2, "Title 1", '<p:ph type="title"/>', TITLE_BOX, [para([run("Pictures", 36)])]),
            picture(3, "Picture PNG", "rIdP1", (inch(0.5), inch(2), inch(4), inch(3))),
            picture(4, "Picture JPEG", "rIdP2", (inch(5.5), inch(2), inch(4), inch(3))),
        ],
    },
    {  # 5: a table whose middle row is twice as high as the others
        "layout": 6,
        "table": [["Region", "Q1", "Q2"], ["Seoul", "120", "130"], ["Busan", "80", "95"]],
        "shapes": [
            placeholder(2, "Title 1", '<p:ph type="title"/>', TITLE_BOX, [para([run("Sales by region", 36)])]),
            table(3, (inch(1), inch(2), inch(7.5), inch(2.4)), inch(2.5), [inch(0.6), inch(1.2), inch(0.6)],
                  [["Region", "Q1", "Q2"], ["Seoul", "120", "130"], ["Busan", "80", "95"]]),
        ],
    },
    {  # 6: blank layout, free text
        "layout": 7,
        "shapes": [
            shape(2, "Closing", "rect", (inch(1), inch(3), inch(8), inch(1.5)), txbox=True,
                  paras=[para([run("Thank you", 44, bold=True, color="2E75B6")], align="ctr")]),
        ],
    },
]


LAYOUTS = [  # (name, type, placeholders)
    ("Title Slide", "title", [('<p:ph type="ctrTitle"/>', "Title"), ('<p:ph type="subTitle" idx="1"/>', "Subtitle")]),
    ("Title and Content", "obj", [('<p:ph type="title"/>', "Title"), ('<p:ph idx="1"/>', "Content")]),
    ("Section", "secHead", [('<p:ph type="title"/>', "Title")]),
    ("Two", "twoObj", [('<p:ph type="title"/>', "Title")]),
    ("Compare", "twoTxTwoObj", [('<p:ph type="title"/>', "Title")]),
    ("Title Only", "titleOnly", [('<p:ph type="title"/>', "Title")]),
    ("Blank", "blank", []),
]

THEME = f'''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Fixture"><a:themeElements>
<a:clrScheme name="Fixture"><a:dk1><a:srgbClr val="000000"/></a:dk1><a:lt1><a:srgbClr val="FFFFFF"/></a:lt1>
<a:dk2><a:srgbClr val="44546A"/></a:dk2><a:lt2><a:srgbClr val="E7E6E6"/></a:lt2><a:accent1><a:srgbClr val="4472C4"/></a:accent1>
<a:accent2><a:srgbClr val="ED7D31"/></a:accent2><a:accent3><a:srgbClr val="A5A5A5"/></a:accent3><a:accent4><a:srgbClr val="FFC000"/></a:accent4>
<a:accent5><a:srgbClr val="5B9BD5"/></a:accent5><a:accent6><a:srgbClr val="70AD47"/></a:accent6><a:hlink><a:srgbClr val="0563C1"/></a:hlink>
<a:folHlink><a:srgbClr val="954F72"/></a:folHlink></a:clrScheme>
<a:fontScheme name="Fixture"><a:majorFont><a:latin typeface="Liberation Sans"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>
<a:minorFont><a:latin typeface="Liberation Sans"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme>
<a:fmtScheme name="Fixture"><a:fillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill>
<a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:fillStyleLst><a:lnStyleLst><a:ln w="6350"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>
<a:ln w="12700"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln><a:ln w="19050"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln></a:lnStyleLst>
<a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst>
<a:bgFillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:bgFillStyleLst>
</a:fmtScheme></a:themeElements></a:theme>'''


def master_xml():
    lvl = "".join(f'<a:lvl{i + 1}pPr marL="{342900 + i * 400000}" indent="-342900"><a:buChar char="\u2022"/>'
                  f'<a:defRPr sz="{2800 - i * 400}"/></a:lvl{i + 1}pPr>' for i in range(3))
    ids = "".join(f'<p:sldLayoutId id="{2147483649 + i}" r:id="rId{i + 1}"/>' for i in range(len(LAYOUTS)))
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:sldMaster {NS}><p:cSld><p:bg><p:bgPr>'
            '<a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill><a:effectLst/></p:bgPr></p:bg><p:spTree>'
            '<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
            + placeholder(2, "Title", '<p:ph type="title"/>', TITLE_BOX, [para([run("Title")])])
            + placeholder(3, "Body", '<p:ph type="body" idx="1"/>', BODY_BOX, [para([run("Body")])])
            + '</p:spTree></p:cSld><p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" '
            'accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" '
            f'hlink="hlink" folHlink="folHlink"/><p:sldLayoutIdLst>{ids}</p:sldLayoutIdLst><p:txStyles>'
            '<p:titleStyle><a:lvl1pPr><a:defRPr sz="4400"/></a:lvl1pPr></p:titleStyle>'
            f'<p:bodyStyle>{lvl}</p:bodyStyle><p:otherStyle><a:lvl1pPr><a:defRPr sz="1800"/></a:lvl1pPr>'
            '</p:otherStyle></p:txStyles></p:sldMaster>')


def layout_xml(name, kind, phs):
    shapes = "".join(f'<p:sp><p:nvSpPr><p:cNvPr id="{i + 2}" name="{n}"/><p:cNvSpPr/><p:nvPr>{ph}</p:nvPr>'
                     f'</p:nvSpPr><p:spPr/></p:sp>' for i, (ph, n) in enumerate(phs))
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:sldLayout {NS} type="{kind}">'
            f'<p:cSld name="{name}"><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/>'
            f'</p:nvGrpSpPr><p:grpSpPr/>{shapes}</p:spTree></p:cSld></p:sldLayout>')


def slide_xml(page):
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:sld {NS}><p:cSld><p:spTree><p:nvGrpSpPr>'
            '<p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
            f'{"".join(page["shapes"])}</p:spTree></p:cSld></p:sld>')


def notes_xml(text):
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:notes {NS}><p:cSld><p:spTree><p:nvGrpSpPr>'
            '<p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
            + placeholder(2, "Notes", '<p:ph type="body" idx="1"/>', (inch(1), inch(5), inch(5.5), inch(4)),
                          [para([run(text, 12)])])
            + '</p:spTree></p:cSld></p:notes>')


def notes_master_xml():
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:notesMaster {NS}><p:cSld><p:spTree>'
            '<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
            + placeholder(2, "Notes", '<p:ph type="body" idx="1"/>', (inch(1), inch(5), inch(5.5), inch(4)),
                          [para([run("Notes")])])
            + '</p:spTree></p:cSld><p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" '
            'accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" '
            'hlink="hlink" folHlink="folHlink"/></p:notesMaster>')


def rels(items):
    mode = ' TargetMode="External"'
    body = "".join(f'<Relationship Id="{i}" Type="{REL_NS}/{t}" Target="{esc(target)}"'
                   f'{mode if ext else ""}/>' for i, t, target, ext in items)
    return f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="{PKG_REL_NS}">{body}</Relationships>'


def write_pptx(path):
    ct = ['<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>',
          '<Default Extension="xml" ContentType="application/xml"/>',
          '<Default Extension="png" ContentType="image/png"/>', '<Default Extension="jpeg" ContentType="image/jpeg"/>']
    pml = "application/vnd.openxmlformats-officedocument.presentationml"

    def override(part, kind):
        ct.append(f'<Override PartName="/{part}" ContentType="{kind}"/>')

    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("_rels/.rels", rels([("rId1", "officeDocument", "ppt/presentation.xml", False)]))
        override("ppt/presentation.xml", pml + ".presentation.main+xml")
        z.writestr("ppt/theme/theme1.xml", THEME)
        override("ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml")
        z.writestr("ppt/theme/theme2.xml", THEME)
        override("ppt/theme/theme2.xml", "application/vnd.openxmlformats-officedocument.theme+xml")
        z.writestr("ppt/slideMasters/slideMaster1.xml", master_xml())
        override("ppt/slideMasters/slideMaster1.xml", pml + ".slideMaster+xml")
        z.writestr("ppt/slideMasters/_rels/slideMaster1.xml.rels",
                   rels([(f"rId{i + 1}", "slideLayout", f"../slideLayouts/slideLayout{i + 1}.xml", False)
                         for i in range(len(LAYOUTS))] +
                        [(f"rId{len(LAYOUTS) + 1}", "theme", "../theme/theme1.xml", False)]))
        for i, (name, kind, phs) in enumerate(LAYOUTS):
            z.writestr(f"ppt/slideLayouts/slideLayout{i + 1}.xml", layout_xml(name, kind, phs))
            override(f"ppt/slideLayouts/slideLayout{i + 1}.xml", pml + ".slideLayout+xml")
            z.writestr(f"ppt/slideLayouts/_rels/slideLayout{i + 1}.xml.rels",
                       rels([("rId1", "slideMaster", "../slideMasters/slideMaster1.xml", False)]))
        z.writestr("ppt/notesMasters/notesMaster1.xml", notes_master_xml())
        override("ppt/notesMasters/notesMaster1.xml", pml + ".notesMaster+xml")
        z.writestr("ppt/notesMasters/_rels/notesMaster1.xml.rels",
                   rels([("rId1", "theme", "../theme/theme2.xml", False)]))
        for n, page in enumerate(SLIDES, 1):
            items = [("rId1", "slideLayout", f"../slideLayouts/slideLayout{page['layout']}.xml", False)]
            for rid, url in page.get("links", {}).items():
                items.append((rid, "hyperlink", url, True))
            for rid, (name, data) in page.get("media", {}).items():
                z.writestr(f"ppt/media/{name}", data)
                items.append((rid, "image", f"../media/{name}", False))
            if "notes" in page:
                items.append(("rIdN", "notesSlide", f"../notesSlides/notesSlide{n}.xml", False))
                z.writestr(f"ppt/notesSlides/notesSlide{n}.xml", notes_xml(page["notes"]))
                override(f"ppt/notesSlides/notesSlide{n}.xml", pml + ".notesSlide+xml")
                z.writestr(f"ppt/notesSlides/_rels/notesSlide{n}.xml.rels",
                           rels([("rId1", "notesMaster", "../notesMasters/notesMaster1.xml", False),
                                 ("rId2", "slide", f"../slides/slide{n}.xml", False)]))
            z.writestr(f"ppt/slides/slide{n}.xml", slide_xml(page))
            override(f"ppt/slides/slide{n}.xml", pml + ".slide+xml")
            z.writestr(f"ppt/slides/_rels/slide{n}.xml.rels", rels(items))
        slide_ids = "".join(f'<p:sldId id="{255 + n}" r:id="rId{n + 1}"/>' for n in range(1, len(SLIDES) + 1))
        pres_rels = [("rId1", "slideMaster", "slideMasters/slideMaster1.xml", False)] + \
            [(f"rId{n + 1}", "slide", f"slides/slide{n}.xml", False) for n in range(1, len(SLIDES) + 1)] + \
            [("rIdNM", "notesMaster", "notesMasters/notesMaster1.xml", False),
             ("rIdT", "theme", "theme/theme1.xml", False)]
        z.writestr("ppt/_rels/presentation.xml.rels", rels(pres_rels))
        z.writestr("ppt/presentation.xml",
                   f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:presentation {NS}>'
                   '<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>'
                   '<p:notesMasterIdLst><p:notesMasterId r:id="rIdNM"/></p:notesMasterIdLst>'
                   f'<p:sldIdLst>{slide_ids}</p:sldIdLst><p:sldSz cx="{SLIDE_W}" cy="{SLIDE_H}"/>'
                   f'<p:notesSz cx="{SLIDE_H}" cy="{SLIDE_W}"/></p:presentation>')
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types '
                   f'xmlns="http://schemas.openxmlformats.org/package/2006/content-types">{"".join(ct)}</Types>')


if __name__ == "__main__":
    import sys
    write_pptx(sys.argv[1])
