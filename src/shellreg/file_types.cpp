/*
 * Reads the compiled-in JSON table of document types in two ways. The strict way feeds parser
 * events to RowReader, which checks rows as they arrive; a callback that returns false stops the
 * parse, and the caller then gets an empty list. The lenient way builds the whole document and
 * picks out the string extensions, passing over rows that do not fit. The overloads without a
 * parameter apply both to the built-in table.
 */
#include "file_types.hpp"

#include "lib/file_types.hpp"

namespace kova::shellreg {

std::string_view file_type_table() { return native::kDefaultFileTypeTable; }

namespace {

using Json = nlohmann::json;

// Walks the text once; stops at the first event that breaks the row rules.
class RowReader final : public nlohmann::json_sax<Json> {
public:
    // Filled as rows close, and handed out after a parse that succeeded to the end, so a fault in
    // the last row also discards the earlier ones.
    std::vector<Assoc> rows;

    bool null() override { return scalar(Kind::Other); }
    bool boolean(bool value) override {
        // Depth 2 is the member level of a row; a boolean nested deeper must not overwrite the
        // row's own value.
        if (depth_ == 2 && member_ == Member::Other) row_.other = value;
        return scalar(Kind::Boolean);
    }
    bool number_integer(number_integer_t) override { return scalar(Kind::Other); }
    bool number_unsigned(number_unsigned_t) override { return scalar(Kind::Other); }
    bool number_float(number_float_t, const string_t&) override { return scalar(Kind::Other); }
    bool binary(binary_t&) override { return scalar(Kind::Other); }
    bool string(string_t& value) override {
        if (depth_ == 2 && member_ == Member::Ext) row_.ext = value;
        if (depth_ == 2 && member_ == Member::Product) row_.product = value;
        return scalar(Kind::String);
    }
    bool start_object(std::size_t) override {
        if (depth_ == 0) return false;  // the table is an array
        if (depth_ == 1) {
            // Without this reset a row lacking `ext` would pass on the flag and value of the row
            // before it.
            row_ = Assoc{};
            seen_ext_ = seen_product_ = seen_other_ = false;
        } else if (depth_ == 2 && !member_value(Kind::Other)) {
            return false;
        }
        ++depth_;
        return true;
    }
    bool key(string_t& name) override {
        // Keys of nested objects are not row members. member_ may keep its old value meanwhile, as
        // the next key at row level sets it again.
        if (depth_ != 2) return true;
        member_ = name == "ext" ? Member::Ext : name == "product" ? Member::Product : name == "other" ? Member::Other : Member::None;
        bool* seen = member_ == Member::Ext ? &seen_ext_ : member_ == Member::Product ? &seen_product_
                   : member_ == Member::Other ? &seen_other_ : nullptr;
        if (!seen) return true;
        if (*seen) return false;  // given twice
        *seen = true;
        return true;
    }
    bool end_object() override {
        --depth_;
        // Back at depth 1 a row has closed; a nested object closes to depth 2 or deeper and adds
        // nothing.
        if (depth_ == 1) {
            if (!seen_ext_ || !seen_product_ || !seen_other_) return false;
            rows.push_back(std::move(row_));
        }
        return true;
    }
    bool start_array(std::size_t) override {
        // At depth 0 an array is the table itself, which is why that case passes.
        if (depth_ == 1) return false;  // a row that is not an object
        if (depth_ == 2 && !member_value(Kind::Other)) return false;
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class Member { None, Ext, Product, Other };
    enum class Kind { String, Boolean, Other };

    // A member's value at row level must have the member's type; deeper values are not looked at.
    bool member_value(Kind kind) const {
        // Objects, arrays, numbers and null arrive as Kind::Other, which suits neither a string
        // nor a boolean member, so they are accepted just for members the table does not define.
        switch (member_) {
            case Member::Ext:
            case Member::Product: return kind == Kind::String;
            case Member::Other: return kind == Kind::Boolean;
            case Member::None: return true;
        }
        return false;
    }
    bool scalar(Kind kind) {
        if (depth_ <= 1) return false;  // a bare value, or a row that is not an object
        return depth_ > 2 || member_value(kind);
    }

    // Number of open containers: 0 outside the table, 1 between rows, 2 inside a row, 3 or more
    // within a member's nested value.
    int depth_ = 0;
    Member member_ = Member::None;
    Assoc row_;
    bool seen_ext_ = false, seen_product_ = false, seen_other_ = false;
};

}  // namespace

std::vector<Assoc> parse_file_type_table(std::string_view text) {
    RowReader reader;
    // The final `true` makes the parser demand the end of input after the array, so trailing text
    // fails the parse as well.
    if (!Json::sax_parse(text.begin(), text.end(), &reader, nlohmann::detail::input_format_t::json, true)) return {};
    return std::move(reader.rows);
}

std::vector<Assoc> parse_file_type_table() { return parse_file_type_table(file_type_table()); }

Json list_assoc_exts(std::string_view text) {
    Json out = Json::array();
    // With exceptions off, malformed text yields a discarded value, which fails the is_array test
    // below and gives [].
    Json rows = Json::parse(text.begin(), text.end(), nullptr, false);
    if (!rows.is_array()) return out;
    for (const Json& row : rows) {
        if (!row.is_object()) continue;
        auto ext = row.find("ext");
        // Repeated extensions are kept, and a row with faults elsewhere still contributes its
        // `ext`.
        if (ext != row.end() && ext->is_string()) out.push_back(*ext);
    }
    return out;
}

Json list_assoc_exts() { return list_assoc_exts(file_type_table()); }

}  // namespace kova::shellreg
