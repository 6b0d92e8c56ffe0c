#pragma once
// Test build only (kova-suite-e2e, define KOVA_E2E_HOOKS): what the end-to-end suite changes in the
// program's start-up parts, each only when the test sets its variable:
//   KOVA_E2E_DIALOGS=<folder>  the file dialogs answer from <folder>/save-answer and <folder>/open-answer
//                              (a path; no file: the user cancelled) and log each request to <folder>/asked.jsonl
//   KOVA_E2E_UPDATE_CA=<pem>, KOVA_E2E_UPDATE_PUBKEY=<base64>  the updater trusts the test CA and key
//                              (the server itself comes from KOVA_UPDATE_BASE_RUNTIME, as in the program)
#include "startup.hpp"

namespace kova::e2e {

void adjust(host::StartParts& parts);

}  // namespace kova::e2e
