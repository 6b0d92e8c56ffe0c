/*
 * Produces the hash sources for scripts in two separate steps. inline_scripts parses a page and
 * gathers the text of its script elements through collect; hash_source normalises line ends, takes
 * the SHA-256 and wraps its Base64 form in quotes. The caller joins the two for pages and passes
 * script files straight to hash_source.
 */
#include "script_hashes.hpp"

#include <gumbo.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace kova::assetgen {

std::string normalise_line_ends(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Drops the CR only when LF follows, so a CR at the very end of the text stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

std::string hash_source(std::string_view text) {
    std::string normal = normalise_line_ends(text);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_len = 0;
    if (!EVP_Digest(normal.data(), normal.size(), digest, &digest_len, EVP_sha256(), nullptr))
        throw std::runtime_error("SHA-256 failed");
    // Base64 turns every 3 bytes, rounded up, into 4 characters, and EVP_EncodeBlock adds a
    // terminating zero that its return value leaves out. The 32 digest bytes give 44 characters.
    unsigned char b64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    int len = EVP_EncodeBlock(b64, digest, static_cast<int>(digest_len));
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(len)) + "'";
}

namespace {

void collect(const GumboNode* root, std::vector<std::string>& out) {
    // An explicit stack instead of recursion, so deeply nested markup cannot exhaust the call
    // stack.
    std::vector<const GumboNode*> stack = {root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        // Only these node types have children. Template nodes are walked too, so scripts inside a
        // template are also collected.
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE && node->type != GUMBO_NODE_DOCUMENT) continue;
        const GumboVector& children = node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
        if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_SCRIPT) {
            std::string text;
            for (unsigned i = 0; i < children.length; ++i) {
                auto* child = static_cast<const GumboNode*>(children.data[i]);
                if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE || child->type == GUMBO_NODE_CDATA)
                    text += child->v.text.text;
            }
            // An element that only refers to a script file has no text and adds nothing, but one
            // holding only white space does count.
            if (!text.empty()) out.push_back(std::move(text));
            continue;
        }
        // Reverse so that the stack pops the children in document order.
        for (unsigned i = children.length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
}

}  // namespace

std::vector<std::string> inline_scripts(std::string_view html) {
    std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> parsed(
        gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()),
        [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
    if (!parsed) throw std::runtime_error("the HTML parser failed");
    std::vector<std::string> out;
    collect(parsed->document, out);
    return out;
}

}  // namespace kova::assetgen
