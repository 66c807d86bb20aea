/*
 * Holds the table that pairs target names with entry functions; the replay test walks it whole and
 * searches it by folder name.
 */
#include "fuzz/fuzz_entries.h"

#include <array>

#include "fuzz/entries/entries.h"

namespace kestrava::fuzz {

namespace {

// A name here needs a folder with at least one file under testdata/fuzz, and a folder there needs
// a row here, or the kept-inputs test fails.
constexpr std::array kTargets{
    Target{"fuzz_qvx", FuzzQvx},
    Target{"fuzz_qvd", FuzzQvd},
    Target{"fuzz_clarion", FuzzClarion},
    Target{"fuzz_dbf", FuzzDbf},
    Target{"fuzz_xml", FuzzXml},
    Target{"fuzz_xlsx", FuzzXlsx},
    Target{"fuzz_xls", FuzzXls},
    Target{"fuzz_number_format", FuzzNumberFormat},
    Target{"fuzz_job_script", FuzzJobScript},
    Target{"fuzz_expression", FuzzExpression},
    Target{"fuzz_text", FuzzText},
    Target{"fuzz_text_split", FuzzTextSplit},
    Target{"fuzz_hl7_frames", FuzzHl7Frames},
    Target{"fuzz_http_request", FuzzHttpRequest},
    Target{"fuzz_multipart", FuzzMultipart},
    Target{"fuzz_odata", FuzzOdata},
    Target{"fuzz_odbc_values", FuzzOdbcValues},
    Target{"fuzz_field_values", FuzzFieldValues},
};

}  // namespace

// The span views a table of static storage, so callers may keep it.
std::span<const Target> Targets() {
    return kTargets;
}

Entry FindTarget(std::string_view name) {
    for (const Target& t : kTargets) {
        // Whole names are compared, so "fuzz_xls" passes over the "fuzz_xlsx" row before it.
        if (name == t.name) {
            return t.one;
        }
    }
    return nullptr;
}

}  // namespace kestrava::fuzz
