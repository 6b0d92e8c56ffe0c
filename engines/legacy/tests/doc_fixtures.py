"""DOCX sources for the DOC fixtures, written with python-docx; LibreOffice
saves them as DOC. Each source also carries what an independent reader must
find again in our DOCX."""
import struct
import zlib

from docx import Document
from docx.enum.section import WD_ORIENT, WD_SECTION
from docx.enum.text import WD_ALIGN_PARAGRAPH, WD_BREAK, WD_COLOR_INDEX, WD_LINE_SPACING
from docx.opc.constants import RELATIONSHIP_TYPE as RT
from docx.opc.packuri import PackURI
from docx.opc.part import Part
from docx.oxml import parse_xml
from docx.oxml.ns import qn
from docx.shared import Inches, Pt, RGBColor

W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"

HANGUL = "안녕하세요, 한국어 문서입니다. 가나다라마바사"
KANA = "こんにちは、カタカナとひらがな。日本語の文書です"


def png(width, height, rgb):
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def jpeg_gray8():
    """An 8x8 mid-grey baseline JPEG: one block whose DC and AC are all zero."""
    def seg(marker, body):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body
    jfif = seg(0xE0, b"JFIF\x00\x01\x01\x00\x00\x48\x00\x48\x00\x00")
    dqt = seg(0xDB, b"\x00" + b"\x01" * 64)
    sof = seg(0xC0, b"\x08\x00\x08\x00\x08\x01\x01\x11\x00")
    dc = seg(0xC4, b"\x00" + bytes([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]) + bytes(range(12)))
    ac = seg(0xC4, b"\x10" + bytes([1] + [0] * 15) + b"\x00")
    sos = seg(0xDA, b"\x01\x01\x00\x00\x3f\x00")
    # DC category 0 is code 00, end of block is 0; padded with ones.
    return b"\xff\xd8" + jfif + dqt + sof + dc + ac + sos + b"\x1f" + b"\xff\xd9"


def east_asian(run, font):
    rpr = run._r.get_or_add_rPr()
    fonts = rpr.find(qn("w:rFonts"))
    if fonts is None:
        fonts = parse_xml(f'<w:rFonts xmlns:w="{W_NS}"/>')
        rpr.insert(0, fonts)
    fonts.set(qn("w:eastAsia"), font)


def add_part(doc, name, content_type, reltype, xml):
    part = Part(PackURI(name), content_type, xml.encode("utf-8"), doc.part.package)
    doc.part.relate_to(part, reltype)


def hyperlink(paragraph, url, text):
    r_id = paragraph.part.relate_to(url, RT.HYPERLINK, is_external=True)
    paragraph._p.append(parse_xml(
        f'<w:hyperlink xmlns:w="{W_NS}" xmlns:r="{R_NS}" r:id="{r_id}"><w:r><w:rPr><w:u w:val="single"/></w:rPr>'
        f'<w:t>{text}</w:t></w:r></w:hyperlink>'))


def note_ref(paragraph, kind, note_id):
    paragraph._p.append(parse_xml(
        f'<w:r xmlns:w="{W_NS}"><w:rPr><w:vertAlign w:val="superscript"/></w:rPr>'
        f'<w:{kind}Reference w:id="{note_id}"/></w:r>'))


def notes_xml(kind, text):
    sep = "".join(f'<w:{kind} w:type="{t}" w:id="{i}"><w:p><w:r><w:{s}/></w:r></w:p></w:{kind}>'
                  for t, i, s in (("separator", -1, "separator"), ("continuationSeparator", 0, "continuationSeparator")))
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:{kind}s xmlns:w="{W_NS}">{sep}'
            f'<w:{kind} w:id="1"><w:p><w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:{kind}Ref/></w:r>'
            f'<w:r><w:t xml:space="preserve"> {text}</w:t></w:r></w:p></w:{kind}></w:{kind}s>')


def shade(cell, fill):
    tcpr = cell._tc.get_or_add_tcPr()
    tcpr.append(parse_xml(f'<w:shd xmlns:w="{W_NS}" w:val="clear" w:color="auto" w:fill="{fill}"/>'))


def features(path):
    """Text, character and paragraph formatting, styles, lists, a table,
    header and footer, notes, a comment, a link, a field and a picture."""
    doc = Document()
    expect = {}
    doc.add_heading("Quarterly report", level=1)
    p = doc.add_paragraph("Plain ")
    p.add_run("bold").bold = True
    p.add_run(" ")
    p.add_run("italic").italic = True
    p.add_run(" ")
    p.add_run("underlined").underline = True
    r = p.add_run(" big red")
    r.font.size = Pt(14)
    r.font.color.rgb = RGBColor(0xC0, 0x10, 0x20)
    r = p.add_run(" marked")
    r.font.highlight_color = WD_COLOR_INDEX.YELLOW
    r = p.add_run(" serif")
    r.font.name = "Liberation Serif"

    for align in (WD_ALIGN_PARAGRAPH.CENTER, WD_ALIGN_PARAGRAPH.RIGHT, WD_ALIGN_PARAGRAPH.JUSTIFY):
        doc.add_paragraph(f"Aligned {align} paragraph with some words to fill it out.").alignment = align
    p = doc.add_paragraph("Indented paragraph: left one inch, first line half an inch, right a quarter.")
    f = p.paragraph_format
    f.left_indent, f.first_line_indent, f.right_indent = Inches(1), Inches(0.5), Inches(0.25)
    f.space_before, f.space_after = Pt(12), Pt(6)
    f.line_spacing = 1.5
    f.keep_with_next = True
    p = doc.add_paragraph("Exact line spacing of eighteen points, kept together.")
    p.paragraph_format.line_spacing_rule = WD_LINE_SPACING.EXACTLY
    p.paragraph_format.line_spacing = Pt(18)
    p.paragraph_format.keep_together = True

    p = doc.add_paragraph()
    east_asian(p.add_run(HANGUL), "Noto Sans CJK KR")
    p = doc.add_paragraph()
    r = p.add_run(KANA)
    r.bold = True
    east_asian(r, "Noto Sans CJK JP")

    for t in ("First bullet", "Second bullet", "Third bullet"):
        doc.add_paragraph(t, style="List Bullet")
    for t in ("Step one", "Step two"):
        doc.add_paragraph(t, style="List Number")

    table = doc.add_table(rows=3, cols=3)
    table.style = "Table Grid"
    for i, row in enumerate(table.rows):
        for j, cell in enumerate(row.cells):
            cell.text = f"r{i}c{j}"
    table.cell(0, 0).merge(table.cell(0, 1)).text = "wide head"
    table.cell(1, 2).merge(table.cell(2, 2)).text = "tall"
    shade(table.cell(1, 0), "FFFF00")
    table.cell(2, 1).text = "한글 셀"

    p = doc.add_paragraph("A link to ")
    hyperlink(p, "https://example.com/a?b=1&c=2", "the example site")
    p.add_run(" and a footnote")
    note_ref(p, "footnote", 1)
    p.add_run(" and an endnote")
    note_ref(p, "endnote", 1)
    p.add_run(".")
    add_part(doc, "/word/footnotes.xml",
             "application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml",
             RT.FOOTNOTES, notes_xml("footnote", "Footnote text here."))
    add_part(doc, "/word/endnotes.xml",
             "application/vnd.openxmlformats-officedocument.wordprocessingml.endnotes+xml",
             RT.ENDNOTES, notes_xml("endnote", "Endnote text here."))

    p = doc.add_paragraph()
    p._p.append(parse_xml(
        f'<w:commentRangeStart xmlns:w="{W_NS}" w:id="0"/>'))
    p.add_run("Commented words")
    p._p.append(parse_xml(f'<w:commentRangeEnd xmlns:w="{W_NS}" w:id="0"/>'))
    p._p.append(parse_xml(f'<w:r xmlns:w="{W_NS}"><w:commentReference w:id="0"/></w:r>'))
    add_part(doc, "/word/comments.xml",
             "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml", RT.COMMENTS,
             f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:comments xmlns:w="{W_NS}">'
             f'<w:comment w:id="0" w:author="Reviewer" w:initials="RV"><w:p><w:r><w:t>Check this.</w:t></w:r></w:p>'
             f'</w:comment></w:comments>')

    p = doc.add_paragraph("Picture: ")
    p.add_run().add_picture(_png_stream(), width=Inches(1))
    doc.add_paragraph("After the picture.").paragraph_format.page_break_before = True

    sec = doc.sections[0]
    sec.header.paragraphs[0].text = "Header text 머리글"
    fp = sec.footer.paragraphs[0]
    fp.add_run("Page ")
    fp._p.append(parse_xml(f'<w:fldSimple xmlns:w="{W_NS}" w:instr=" PAGE "><w:r><w:t>1</w:t></w:r></w:fldSimple>'))

    doc.save(path)
    return expect


def _png_stream():
    import io
    return io.BytesIO(png(8, 6, (0x20, 0x80, 0xE0)))


def layout(path):
    """Sections: a portrait letter page with wide margins, then a landscape A4
    section in two columns; Korean and Japanese in several runs."""
    doc = Document()
    s = doc.sections[0]
    s.left_margin = s.right_margin = Inches(1.5)
    s.top_margin = Inches(0.75)
    doc.add_paragraph("Portrait section with wide margins.")
    p = doc.add_paragraph()
    for text, bold in (("한국어 ", True), ("일본어: ", False), ("ひらがな ", True), ("カタカナ", False)):
        r = p.add_run(text)
        r.bold = bold
        east_asian(r, "Noto Serif CJK KR")
    s2 = doc.add_section(WD_SECTION.NEW_PAGE)
    s2.orientation = WD_ORIENT.LANDSCAPE
    s2.page_width, s2.page_height = Inches(11.69), Inches(8.27)
    s2._sectPr.find(qn("w:cols")).set(qn("w:num"), "2")
    # The section break on the paragraph before, not on an empty one of its own.
    first = doc.sections[0]._sectPr
    holder = first.getparent().getparent()
    holder.getprevious().get_or_add_pPr().append(first)
    holder.getparent().remove(holder)
    for i in range(6):
        doc.add_paragraph(f"Column text {i}: " + "words " * 30)
    p = doc.add_paragraph("Line one")
    p.add_run().add_break(WD_BREAK.LINE)
    p.add_run("line two\tafter a tab")
    doc.save(path)


def boxes(path):
    """A JPEG picture, and a text box the converter cannot place: its text goes
    to the report's recovered stories and the bundle."""
    import io
    doc = Document()
    p = doc.add_paragraph("Photo: ")
    p.add_run().add_picture(io.BytesIO(jpeg_gray8()), width=Inches(0.5))
    p = doc.add_paragraph("Anchor paragraph")
    p._p.append(parse_xml(
        f'<w:r xmlns:w="{W_NS}"><w:pict><v:shape xmlns:v="urn:schemas-microsoft-com:vml" id="box1" '
        f'type="#_x0000_t202" style="position:absolute;margin-left:10pt;margin-top:10pt;width:150pt;height:40pt">'
        f'<v:textbox><w:txbxContent><w:p><w:r><w:t>{BOXED}</w:t></w:r></w:p></w:txbxContent></v:textbox>'
        f'</v:shape></w:pict></w:r>'))
    p = doc.add_paragraph("Floating picture anchored here.")
    r_id, _ = doc.part.get_or_add_image(io.BytesIO(FLOATING_PNG))
    p._p.append(parse_xml(
        f'<w:r xmlns:w="{W_NS}" xmlns:r="{R_NS}" '
        f'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
        f'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
        f'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><w:drawing>'
        f'<wp:anchor distT="0" distB="0" distL="114300" distR="114300" simplePos="0" relativeHeight="2" '
        f'behindDoc="0" locked="0" layoutInCell="1" allowOverlap="1"><wp:simplePos x="0" y="0"/>'
        f'<wp:positionH relativeFrom="column"><wp:posOffset>1828800</wp:posOffset></wp:positionH>'
        f'<wp:positionV relativeFrom="paragraph"><wp:posOffset>0</wp:posOffset></wp:positionV>'
        f'<wp:extent cx="914400" cy="457200"/><wp:wrapSquare wrapText="bothSides"/>'
        f'<wp:docPr id="7" name="Floating"/><a:graphic><a:graphicData '
        f'uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:nvPicPr>'
        f'<pic:cNvPr id="7" name="floating.png"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill>'
        f'<a:blip r:embed="{r_id}"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr>'
        f'<a:xfrm><a:off x="0" y="0"/><a:ext cx="914400" cy="457200"/></a:xfrm>'
        f'<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>'
        f'</wp:anchor></w:drawing></w:r>'))
    doc.add_paragraph("After the box.")
    doc.save(path)


BOXED = "Boxed words 상자 안"
FLOATING_PNG = png(10, 5, (0xF0, 0x40, 0x10))

FIXTURES = {"features": features, "layout": layout, "boxes": boxes}

# What the package must carry beyond what python-docx compares directly.
EXPECT = {
    "features": {
        "issues": [],
        "contains": {"word/footnotes.xml": "Footnote text here.", "word/endnotes.xml": "Endnote text here.",
                     "word/comments.xml": "Check this."},
        "comment_range": "Commented words",
        "links": ["https://example.com/a?b=1&c=2"],
        "media": {"png": png(8, 6, (0x20, 0x80, 0xE0))},
        "lists": {"First bullet": "bullet", "Step one": "decimal"},
        "east_asia": {HANGUL: "Noto Sans CJK KR", KANA: "Noto Sans CJK JP"},
        "colors": {" big red": ("C01020", None), " marked": (None, WD_COLOR_INDEX.YELLOW)},
    },
    "boxes": {
        "issues": ["DOC_TEXTBOX_POSITION", "DOC_DRAWING_DROPPED", "DOC_PICTURE_POSITION"],
        "media": {"jpeg": jpeg_gray8(), "floating png": FLOATING_PNG},
        "recovered": [BOXED],
    },
    "layout": {
        "issues": [],
        "east_asia": {"한국어 ": "Noto Serif CJK KR", "ひらがな ": "Noto Serif CJK KR"},
    },
}
