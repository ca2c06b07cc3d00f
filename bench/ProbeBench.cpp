// The peer of pallendo-open-bench: opens every file named on the command line
// with libavformat alone, as ffprobe does (the container opened and its
// streams' information read), in one process, and prints the total wall time
// in seconds.
extern "C" {
#include <libavformat/avformat.h>
}

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    int failed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i < argc; ++i) {
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, argv[i], nullptr, nullptr) < 0) {
            std::fprintf(stderr, "cannot open %s\n", argv[i]);
            ++failed;
            continue;
        }
        if (avformat_find_stream_info(context, nullptr) < 0) {
            std::fprintf(stderr, "cannot read the streams of %s\n", argv[i]);
            ++failed;
        }
        avformat_close_input(&context);
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("opened: %d of %d\nseconds: %.4f\n", argc - 1 - failed, argc - 1, seconds.count());
    return failed == 0 ? 0 : 1;
}
