// A small hand-written package with most of what the reader and the save modes care about.
#pragma once

#include <string>

#include "codec.hpp"
#include "test_util.hpp"

namespace kova::writer::test {

// These bytes become word/media/image1.png, which the drawing in the body embeds through rId6.
inline std::string sample_png() { return placeholder_png(3, 2); }

// Keys are part names inside the package, without a leading slash. Each name here has to agree
// with a target in sample_rels, and an XML part that needs its own content type also needs an
// Override in sample_docx.
inline Parts sample_parts() {
  Parts p;
  // Goes first in each XML part, since nothing may come before an XML declaration, not even white
  // space.
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  // Namespace declarations do not carry over from one part to another, so each part repeats the
  // ones it uses.
  const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  const std::string w14 = "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\"";
  // Two comments, of which only id 0 is anchored in the body. The second has neither date nor
  // initials, which covers the optional attributes. The paragraph ids matter because the extended
  // comments part refers to comments by them and not by w:id.
  p["word/comments.xml"] = decl + "<w:comments " + w + " " + w14 +
                           "><w:comment w:id=\"0\" w:author=\"Kim\" w:date=\"2024-01-02T03:04:05Z\" w:initials=\"K\">"
                           "<w:p w14:paraId=\"11111111\"><w:r><w:t>First remark</w:t></w:r></w:p></w:comment>"
                           "<w:comment w:id=\"1\" w:author=\"Lee\"><w:p w14:paraId=\"22222222\"><w:r><w:t>Reply</w:t></w:r></w:p>"
                           "</w:comment></w:comments>";
  // Makes the second comment a reply: paragraph 22222222 names 11111111 as its parent. The first
  // is open and the reply is done, so both values of the flag occur.
  p["word/commentsExtended.xml"] =
      decl +
      "<w15:commentsEx xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\">"
      "<w15:commentEx w15:paraId=\"11111111\" w15:done=\"0\"/>"
      "<w15:commentEx w15:paraId=\"22222222\" w15:paraIdParent=\"11111111\" w15:done=\"1\"/></w15:commentsEx>";
  // Gives style inheritance something to resolve. w:sz counts half points, so the document default
  // of 20 is 10 pt and Heading1 overrides it with 32, which is 16 pt. Heading1 also takes what
  // Normal sets through w:basedOn, and outline level 0 is the topmost heading level.
  p["word/styles.xml"] = decl + "<w:styles " + w +
                         "><w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"20\"/></w:rPr></w:rPrDefault></w:docDefaults>"
                         "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
                         "<w:rsid w:val=\"00AB12CD\"/></w:style>"
                         "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
                         "<w:basedOn w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/>"
                         "<w:sz w:val=\"32\"/></w:rPr></w:style></w:styles>";
  // Used through rId4, which the section properties at the end of the body name as the default
  // header.
  p["word/header1.xml"] = decl + "<w:hdr " + w + "><w:p><w:r><w:t>Header text</w:t></w:r></w:p></w:hdr>";
  // The tab stop is in twentieths of a point, so 800 is 40 pt. There is no w:trackRevisions here,
  // so switching change tracking on in the model is a real change.
  p["word/settings.xml"] = decl + "<w:settings " + w + "><w:defaultTabStop w:val=\"800\"/></w:settings>";
  p["word/media/image1.png"] = sample_png();
  return p;
}

// Returns bare Relationship elements without a root, because make_docx puts them inside
// Relationships. The body refers to rId4, rId5 and rId6 by id, so those must not be renumbered on
// one side only; the other parts are tied to the document by relationship type.
inline std::string sample_rels() {
  const std::string base = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // Targets are relative to the folder of word/document.xml, so media/image1.png means
  // word/media/image1.png. The hyperlink is marked External because its target is an address and
  // not a part of the package.
  return "<Relationship Id=\"rId1\" Type=\"" + base + "comments\" Target=\"comments.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"http://schemas.microsoft.com/office/2011/relationships/commentsExtended\" Target=\"commentsExtended.xml\"/>"
         "<Relationship Id=\"rId3\" Type=\"" + base + "styles\" Target=\"styles.xml\"/>"
         "<Relationship Id=\"rId4\" Type=\"" + base + "header\" Target=\"header1.xml\"/>"
         "<Relationship Id=\"rId5\" Type=\"" + base + "hyperlink\" Target=\"https://example.com/\" TargetMode=\"External\"/>"
         "<Relationship Id=\"rId6\" Type=\"" + base + "image\" Target=\"media/image1.png\"/>"
         "<Relationship Id=\"rId7\" Type=\"" + base + "settings\" Target=\"settings.xml\"/>";
}

// Returns only what goes inside w:body; the prefixes w, w14, r, wp, a and pic are declared by the
// root that make_docx writes. Tests find their place by words such as "cell D", "nested" or
// "inserted", so changing a text here can break them. The section properties must stay last in the
// body.
inline std::string sample_body() {
  // In the table, w:vMerge "restart" followed by a bare w:vMerge joins the first column over both
  // rows. The joined lower cell still holds an empty paragraph, and another follows the nested
  // table, because a cell has to end with a paragraph. The width 5000 in "pct" is in fiftieths of
  // a percent, so 100%. The picture is measured in EMU, 12700 to the point: 127000 by 254000 is 10
  // by 20 pt. Deleted text stands in w:delText and not in w:t. The page field keeps its stored
  // result, 7, between "separate" and "end".
  return "<w:p w14:paraId=\"0A000001\"><w:pPr><w:pStyle w:val=\"Heading1\"/><w:suppressAutoHyphens/></w:pPr>"
         "<w:r><w:t>Title line</w:t></w:r></w:p>"
         "<w:p><w:bookmarkStart w:id=\"5\" w:name=\"mark\"/><w:commentRangeStart w:id=\"0\"/>"
         "<w:r><w:rPr><w:b/><w:noProof/></w:rPr><w:t xml:space=\"preserve\">Bold words </w:t></w:r>"
         "<w:r><w:t>and plain &amp; text</w:t><w:tab/><w:t>after tab</w:t></w:r>"
         "<w:commentRangeEnd w:id=\"0\"/><w:r><w:commentReference w:id=\"0\"/></w:r><w:bookmarkEnd w:id=\"5\"/></w:p>"
         "<w:p><w:hyperlink r:id=\"rId5\"><w:r><w:t>a link</w:t></w:r></w:hyperlink>"
         "<w:ins w:id=\"9\" w:author=\"Park\" w:date=\"2024-02-02T00:00:00Z\"><w:r><w:t>inserted</w:t></w:r></w:ins>"
         "<w:del w:id=\"10\" w:author=\"Park\"><w:r><w:delText>removed</w:delText></w:r></w:del></w:p>"
         "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> PAGE </w:instrText></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>7</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
         "<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/><w:tblLook w:val=\"04A0\"/></w:tblPr>"
         "<w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>"
         "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/><w:vMerge w:val=\"restart\"/><w:shd w:val=\"clear\" w:fill=\"FFFF00\"/></w:tcPr>"
         "<w:p><w:r><w:t>cell A</w:t></w:r></w:p></w:tc>"
         "<w:tc><w:p><w:r><w:t>cell B</w:t></w:r></w:p>"
         "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>nested</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/></w:tc></w:tr>"
         "<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc><w:tc><w:p><w:r><w:t>cell D</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
         "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"127000\" cy=\"254000\"/><wp:docPr id=\"1\" name=\"Pic\"/>"
         "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
         "<pic:blipFill><a:blip r:embed=\"rId6\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing>"
         "</w:r><w:r><w:t>한국어 문장</w:t></w:r></w:p>"
         "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId4\"/><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
         "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>"
         "<w:docGrid w:linePitch=\"360\"/></w:sectPr>";
}

inline std::string sample_docx() {
  Parts extra = sample_parts();
  std::string body = sample_body();
  // The Default entries cover parts by extension, and an Override replaces that for one named
  // part. Part names start with a slash here, unlike the keys in Parts.
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"png\" ContentType=\"image/png\"/>"
      "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "<Override PartName=\"/word/comments.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml\"/>"
      "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
      "<Override PartName=\"/word/header1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>"
      "<Override PartName=\"/word/settings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>"
      "</Types>";
  // Because this entry is present, make_docx keeps it and does not put in its own shorter list,
  // which names only the document and comments parts.
  extra["[Content_Types].xml"] = types;
  return make_docx(body, extra, sample_rels());
}

}  // namespace kova::writer::test
