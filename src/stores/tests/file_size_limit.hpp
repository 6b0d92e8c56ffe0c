#pragma once
// Makes every write past `bytes` into a file fail halfway (EFBIG), as a full disk would, for one scope.
#include <csignal>
#include <sys/resource.h>

namespace kova::stores::test {

struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit now = old;
        now.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &now);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old); }
    rlimit old{};
};

}  // namespace kova::stores::test
