// Writes src/core/unicode_tables.cpp from the ICU of this machine: the property ranges and case
// mappings that core/unicode.cpp needs at run time, where no ICU is available (the Windows
// build). Run through generate.sh; the output goes to standard output.

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/uversion.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr UChar32 last_code_point = 0x10FFFF;

bool is_surrogate(UChar32 code_point) { return code_point >= 0xD800 && code_point <= 0xDFFF; }

struct Range {
    UChar32 first;
    UChar32 last;
};

struct CaseRange {
    UChar32 first;
    UChar32 last;
    std::int64_t delta;
    int stride;
};

struct CaseExpansion {
    UChar32 code_point;
    std::vector<UChar32> mapping;
};

std::vector<Range> property_ranges(UProperty property) {
    std::vector<Range> ranges;
    for (UChar32 c = 0; c <= last_code_point; ++c) {
        if (!u_hasBinaryProperty(c, property)) continue;
        if (!ranges.empty() && ranges.back().last == c - 1) {
            ranges.back().last = c;
        } else {
            ranges.push_back({c, c});
        }
    }
    return ranges;
}

using CaseFunction = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// The full mapping of one code point on its own, in the root locale.
std::vector<UChar32> map_alone(CaseFunction function, UChar32 code_point) {
    UChar source[2];
    int32_t source_length = 0;
    UBool error = false;
    U16_APPEND(source, source_length, 2, code_point, error);
    UChar result[16];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = function(result, 16, source, source_length, "", &status);
    if (U_FAILURE(status) || error) {
        std::fprintf(stderr, "case mapping of U+%04X failed: %s\n",
                     static_cast<unsigned>(code_point), u_errorName(status));
        std::exit(1);
    }
    std::vector<UChar32> mapping;
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U16_NEXT(result, i, length, c);
        mapping.push_back(c);
    }
    return mapping;
}

void case_tables(CaseFunction function, std::vector<CaseRange>& ranges,
                 std::vector<CaseExpansion>& expansions) {
    struct Single {
        UChar32 code_point;
        std::int64_t delta;
    };
    std::vector<Single> singles;
    for (UChar32 c = 0; c <= last_code_point; ++c) {
        if (is_surrogate(c)) continue;
        const auto mapping = map_alone(function, c);
        if (mapping.size() == 1) {
            if (mapping[0] != c) singles.push_back({c, std::int64_t{mapping[0]} - c});
        } else {
            if (mapping.size() > 3) {
                std::fprintf(stderr, "U+%04X maps to more than three code points\n",
                             static_cast<unsigned>(c));
                std::exit(1);
            }
            expansions.push_back({c, mapping});
        }
    }
    // Runs of equal deltas on consecutive code points (stride 1) or on every other one
    // (stride 2, the usual upper/lower pairs of Latin Extended and Cyrillic).
    for (std::size_t i = 0; i < singles.size();) {
        CaseRange range{singles[i].code_point, singles[i].code_point, singles[i].delta, 1};
        std::size_t j = i + 1;
        if (j < singles.size() && singles[j].delta == range.delta) {
            const UChar32 gap = singles[j].code_point - singles[i].code_point;
            if (gap == 1 || gap == 2) {
                range.stride = gap;
                while (j < singles.size() && singles[j].delta == range.delta &&
                       singles[j].code_point - singles[j - 1].code_point == range.stride) {
                    range.last = singles[j].code_point;
                    ++j;
                }
            }
        }
        ranges.push_back(range);
        i = j;
    }
}

std::string hex(UChar32 value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(value));
    return buffer;
}

// Prints `items` as the body of an array, several to a line within 100 columns.
void print_items(const std::vector<std::string>& items) {
    std::string line = "   ";
    for (const auto& item : items) {
        if (line.size() + 1 + item.size() + 1 > 100) {
            std::printf("%s\n", line.c_str());
            line = "   ";
        }
        line += " " + item + ",";
    }
    if (line.size() > 3) std::printf("%s\n", line.c_str());
}

void print_ranges(const char* name, const std::vector<Range>& ranges) {
    std::vector<std::string> items;
    for (const auto& range : ranges)
        items.push_back("{" + hex(range.first) + ", " + hex(range.last) + "}");
    std::printf("constexpr Range %s[] = {\n", name);
    print_items(items);
    std::printf("};\n\n");
}

void print_case_ranges(const char* name, const std::vector<CaseRange>& ranges) {
    std::vector<std::string> items;
    for (const auto& range : ranges) {
        items.push_back("{" + hex(range.first) + ", " + hex(range.last) + ", " +
                        std::to_string(range.delta) + ", " + std::to_string(range.stride) + "}");
    }
    std::printf("constexpr CaseRange %s[] = {\n", name);
    print_items(items);
    std::printf("};\n\n");
}

void print_expansions(const char* name, const std::vector<CaseExpansion>& expansions) {
    std::vector<std::string> items;
    for (const auto& expansion : expansions) {
        std::string item = "{" + hex(expansion.code_point) + ", {";
        for (std::size_t i = 0; i < 3; ++i) {
            if (i > 0) item += ", ";
            item += i < expansion.mapping.size() ? hex(expansion.mapping[i]) : "0";
        }
        items.push_back(item + "}}");
    }
    std::printf("constexpr CaseExpansion %s[] = {\n", name);
    print_items(items);
    std::printf("};\n\n");
}

}  // namespace

int main() {
    UVersionInfo version;
    u_getUnicodeVersion(version);
    char unicode_version[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(version, unicode_version);

    std::vector<CaseRange> lower_ranges;
    std::vector<CaseExpansion> lower_expansions;
    case_tables(u_strToLower, lower_ranges, lower_expansions);
    std::vector<CaseRange> upper_ranges;
    std::vector<CaseExpansion> upper_expansions;
    case_tables(u_strToUpper, upper_ranges, upper_expansions);

    std::printf("// Generated by tools/unicode_tables/generate.sh from ICU %s (Unicode %s).\n",
                U_ICU_VERSION, unicode_version);
    std::printf("// Do not edit by hand; regenerate instead.\n\n");
    std::printf("#include \"core/unicode_tables.hpp\"\n\n");
    std::printf("namespace vantorel::unicode_tables {\n\nnamespace {\n\n");
    std::printf("// clang-format off\n");
    print_ranges("alphabetic_table", property_ranges(UCHAR_ALPHABETIC));
    print_ranges("white_space_table", property_ranges(UCHAR_WHITE_SPACE));
    print_ranges("cased_table", property_ranges(UCHAR_CASED));
    print_ranges("case_ignorable_table", property_ranges(UCHAR_CASE_IGNORABLE));
    print_case_ranges("lower_range_table", lower_ranges);
    print_expansions("lower_expansion_table", lower_expansions);
    print_case_ranges("upper_range_table", upper_ranges);
    print_expansions("upper_expansion_table", upper_expansions);
    std::printf("// clang-format on\n\n");
    std::printf("}  // namespace\n\n");
    std::printf("const char* unicode_version() { return \"%s\"; }\n\n", unicode_version);
    const char* functions[][2] = {
        {"Range", "alphabetic"},      {"Range", "white_space"},
        {"Range", "cased"},           {"Range", "case_ignorable"},
        {"CaseRange", "lower_range"}, {"CaseExpansion", "lower_expansion"},
        {"CaseRange", "upper_range"}, {"CaseExpansion", "upper_expansion"},
    };
    for (const auto& function : functions) {
        const std::string type = function[0];
        const std::string name = function[1];
        // The accessors keep the names of the header: lower_ranges(), upper_expansions() ...
        const std::string accessor = type == "Range" ? name : name + "s";
        std::printf("std::span<const %s> %s() { return %s_table; }\n", type.c_str(),
                    accessor.c_str(), name.c_str());
    }
    std::printf("\n}  // namespace vantorel::unicode_tables\n");
    return 0;
}
