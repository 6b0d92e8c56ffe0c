/*
 * Compresses many inputs to Brotli on several threads and checks each result before handing it
 * out. compress_all takes inputs from a shared counter, tries the cache folder first and calls
 * brotli_compress on a miss. Both paths go through stream_window_bits and decodes_to, so a stream
 * is returned only if it declares the requested window and gives back its input. The first failure
 * stops further work and is thrown once the threads have been joined.
 */
#include "compress.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

namespace kova::assetgen {

namespace fs = std::filesystem;

Bytes brotli_compress(std::span<const uint8_t> data, int quality, int window_bits) {
    std::unique_ptr<BrotliEncoderState, void (*)(BrotliEncoderState*)> enc(
        BrotliEncoderCreateInstance(nullptr, nullptr, nullptr), BrotliEncoderDestroyInstance);
    // The size hint is a 32-bit parameter, so it is capped at 1 GiB; it only guides the encoder
    // and does not limit the input.
    if (!enc || !BrotliEncoderSetParameter(enc.get(), BROTLI_PARAM_QUALITY, static_cast<uint32_t>(quality)) ||
        !BrotliEncoderSetParameter(enc.get(), BROTLI_PARAM_LGWIN, static_cast<uint32_t>(window_bits)) ||
        !BrotliEncoderSetParameter(enc.get(), BROTLI_PARAM_SIZE_HINT, static_cast<uint32_t>(std::min<size_t>(data.size(), 1u << 30))))
        throw std::runtime_error("cannot set up the brotli encoder");
    // Only a starting size, since the loop grows the buffer when it fills. The extra 1024 bytes
    // keep it from being empty, which doubling could never enlarge.
    Bytes out(BrotliEncoderMaxCompressedSize(data.size()) + 1024);
    size_t avail_in = data.size(), avail_out = out.size(), written = 0;
    const uint8_t* next_in = data.data();
    for (;;) {
        // Worked out afresh on each pass, because the resize below may move the buffer and leave
        // an old pointer dangling.
        uint8_t* next_out = out.data() + written;
        avail_out = out.size() - written;
        size_t before = avail_out;
        if (!BrotliEncoderCompressStream(enc.get(), BROTLI_OPERATION_FINISH, &avail_in, &next_in, &avail_out, &next_out, nullptr))
            throw std::runtime_error("brotli encoding failed");
        written += before - avail_out;
        if (BrotliEncoderIsFinished(enc.get())) break;
        if (avail_out == 0) out.resize(out.size() * 2);
    }
    out.resize(written);
    return out;
}

int stream_window_bits(std::span<const uint8_t> s) {
    // RFC 7932, section 9.1: 1, 4 or 7 bits at the start of the stream.
    if (s.empty()) return -1;
    // The header is read from the lowest bit up. A first byte of 0x0B (binary 1011) has bit 0 set
    // and n = 5, which gives 17 + 5 = 22, the default window.
    unsigned bits = s[0] | (s.size() > 1 ? s[1] << 8 : 0);
    if ((bits & 1) == 0) return 16;
    unsigned n = (bits >> 1) & 7;
    if (n != 0) return 17 + static_cast<int>(n);
    // Reached only with n = 0. Values 2 to 7 of m give 10 to 15 bits, and m = 0 gives 17.
    unsigned m = (bits >> 4) & 7;
    if (m == 1) return -1;  // large-window extension, not plain RFC 7932
    return m != 0 ? 8 + static_cast<int>(m) : 17;
}

bool decodes_to(std::span<const uint8_t> stream, std::span<const uint8_t> expected) {
    std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> dec(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    if (!dec) return false;
    size_t avail_in = stream.size(), done = 0;
    const uint8_t* next_in = stream.data();
    for (;;) {
        // With no output space offered, the decoder keeps its output in its own buffer, and the
        // inner loop takes it from there piece by piece. The decoded data is thus compared without
        // a second full copy.
        size_t avail_out = 0;
        BrotliDecoderResult r = BrotliDecoderDecompressStream(dec.get(), &avail_in, &next_in, &avail_out, nullptr, nullptr);
        while (BrotliDecoderHasMoreOutput(dec.get())) {
            size_t n = 0;
            const uint8_t* p = BrotliDecoderTakeOutput(dec.get(), &n);
            // The length test must come first: it keeps std::equal inside expected when the stream
            // decodes to more than that. As done never exceeds expected.size(), the subtraction
            // cannot wrap.
            if (n > expected.size() - done || !std::equal(p, p + n, expected.begin() + static_cast<ptrdiff_t>(done))) return false;
            done += n;
        }
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
        // A truncated stream ends here asking for more input and fails; bytes left after the end
        // of the stream fail through avail_in, and output that is too short through done.
        return r == BROTLI_DECODER_RESULT_SUCCESS && avail_in == 0 && done == expected.size();
    }
}

namespace {

// An unopenable file gives nullopt, which compress_all treats as a cache miss.
std::optional<Bytes> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_atomically(const fs::path& path, const Bytes& data) {
    static std::atomic<unsigned> counter{0};
    fs::path tmp = path;
    // The counter is shared by all threads, so no two writes of this process use the same
    // temporary name.
    tmp += ".tmp" + std::to_string(counter++);
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!out) throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, path);
}

}  // namespace

std::vector<Bytes> compress_all(const std::vector<std::span<const uint8_t>>& inputs, const std::vector<std::string>& digests,
                                const CompressOptions& options, CompressStats* stats) {
    if (inputs.size() != digests.size()) throw std::invalid_argument("one digest per input");
    // The settings are part of the cache's address: a stream made with other settings is another stream.
    fs::path cache;
    if (!options.cache_dir.empty()) {
        // The defaults give a folder named q11-w22.
        cache = options.cache_dir / ("q" + std::to_string(options.quality) + "-w" + std::to_string(options.window_bits));
        fs::create_directories(cache);
    }
    std::vector<Bytes> out(inputs.size());
    // Largest first, so that one big module does not start last and hold up the end.
    std::vector<size_t> order(inputs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return inputs[a].size() > inputs[b].size(); });

    // The threads share these counters and the error text. The slots of out need no lock, because
    // each index is claimed by one thread and the vector is not resized while they run.
    std::atomic<size_t> next{0}, fresh{0}, cached{0};
    std::mutex error_mu;
    std::string error;
    auto work = [&] {
        // The increment claims a position before it is tested, so next may run past order.size();
        // every later claim then ends its thread's loop as well.
        for (size_t k; (k = next++) < order.size();) {
            size_t i = order[k];
            try {
                fs::path file = cache.empty() ? fs::path() : cache / (digests[i] + ".br");
                if (!file.empty()) {
                    // A damaged cache file, or one with another window, is not an error: the input
                    // is compressed again and the file replaced. An empty file fails at the window
                    // test, which returns -1.
                    if (auto hit = read_file(file); hit && stream_window_bits(*hit) == options.window_bits && decodes_to(*hit, inputs[i])) {
                        out[i] = std::move(*hit);
                        ++cached;
                        continue;
                    }
                }
                Bytes stream = brotli_compress(inputs[i], options.quality, options.window_bits);
                if (stream_window_bits(stream) != options.window_bits || !decodes_to(stream, inputs[i]))
                    throw std::runtime_error("a fresh brotli stream does not decode back to its input");
                if (!file.empty()) write_atomically(file, stream);
                out[i] = std::move(stream);
                ++fresh;
            } catch (const std::exception& e) {
                // An exception leaving a thread would end the program, so the message is kept for
                // the caller. Only the first is stored, and moving next to the end lets the other
                // threads stop after their current input.
                std::lock_guard lock(error_mu);
                if (error.empty()) error = e.what();
                next = order.size();
            }
        }
    };
    // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of one.
    unsigned jobs = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    // No more threads than inputs: 16 processors and 3 inputs give 3 jobs, which are two new
    // threads and the calling one.
    jobs = static_cast<unsigned>(std::min<size_t>(jobs, std::max<size_t>(1, inputs.size())));
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < jobs; ++t) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();
    // Thrown before the clean-up below, so a failed run does not remove cache files.
    if (!error.empty()) throw std::runtime_error(error);

    if (!cache.empty()) {
        // Removes whatever is not named after a current digest, including temporary files left by
        // an interrupted run. Two builds of different trees sharing this folder would therefore
        // drop each other's streams.
        std::set<std::string> used;
        for (const auto& d : digests) used.insert(d + ".br");
        for (const auto& entry : fs::directory_iterator(cache))
            if (!used.count(entry.path().filename().string())) fs::remove(entry.path());
    }
    if (stats) {
        stats->fresh = fresh;
        stats->cached = cached;
    }
    return out;
}

}  // namespace kova::assetgen
