/*
 * Checks how a table model becomes generated C++ source: first the quoting of arbitrary bytes as
 * string literals, then the writing of a blob and an index into an output folder. The second test
 * builds a model from three small files and emits it twice into the same folder, so its second
 * half depends on the files the first call left there.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "emit.hpp"
#include "scratch_tree.hpp"

using namespace kova::assetgen;
using kova::assetgen::test::ScratchTree;

namespace {
std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}
}  // namespace

TEST(Emit, LiteralsHoldExactBytes) {
    struct Case {
        std::string bytes, literal;
    } cases[] = {
        {"/index.html", R"("/index.html")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\xED\x95\x9C" "1", R"("\355\225\2341")"},  // an escape never swallows the digit after it
        {"?" "?=", R"("\077\077=")"},  // no trigraph can form
        {std::string("a\nb\0c", 5), R"("a\nb\000c")"},
    };
    for (const auto& c : cases) EXPECT_EQ(cpp_literal(c.bytes), c.literal);
}

TEST(Emit, BlobHoldsEachStreamOnceAndUnchangedOutputIsNotRewritten) {
    ScratchTree tree, out;
    tree.write("index.html", "<script>a()</script>");
    tree.write("a.txt", "same");
    tree.write("b.txt", "same");
    CompressOptions quick;
    quick.quality = 1;
    TableModel model = build_table(tree.root, quick);

    EmitResult first = emit_table(model, out.root, "fixture");
    EXPECT_TRUE(first.blob_written && first.index_written);
    std::string blob = read(first.blob), index = read(first.index);
    // Two of the three files hold the same text, so the model has two streams and the blob is
    // exactly their summed length. Storing "same" twice would make it larger.
    EXPECT_EQ(blob.size(), model.streams[0].size() + model.streams[1].size());
    // The path sits inside a string literal of the generated source, so the quotes round it appear
    // there with backslashes.
    EXPECT_NE(index.find(".incbin \\\"" + first.blob.string() + "\\\""), std::string::npos) << index;
    EXPECT_NE(index.find("const TableData& fixture()"), std::string::npos);

    auto blob_time = std::filesystem::last_write_time(first.blob);
    EmitResult second = emit_table(model, out.root, "fixture");
    EXPECT_FALSE(second.blob_written || second.index_written);
    EXPECT_EQ(std::filesystem::last_write_time(first.blob), blob_time);

    // The name becomes a C++ function, as in fixture() above, and a hyphen cannot be part of an
    // identifier.
    EXPECT_THROW(emit_table(model, out.root, "bad-name"), std::invalid_argument);
}
