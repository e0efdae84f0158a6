// The memory-bandwidth floor for building a mesh: allocate fresh stores for the
// given numbers of vertex and index bytes and write every byte once, nothing else.
//
//   sphere_floor VERTEX_BYTES INDEX_BYTES REPEATS
//
// prints one line: the median and the fastest time in seconds.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

double write_once(std::size_t vertex_floats, std::size_t index_count) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<float[]> vertices(new float[vertex_floats]);
    std::unique_ptr<std::uint32_t[]> indices(new std::uint32_t[index_count]);
    std::fill_n(vertices.get(), vertex_floats, 0.5f);
    std::fill_n(indices.get(), index_count, 7u);
    // Keeps the compiler from dropping stores that nothing reads.
    asm volatile("" : : "r"(vertices.get()), "r"(indices.get()) : "memory");
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(stop - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s VERTEX_BYTES INDEX_BYTES REPEATS\n", argv[0]);
        return 2;
    }
    const std::size_t vertex_bytes = std::strtoull(argv[1], nullptr, 10);
    const std::size_t index_bytes = std::strtoull(argv[2], nullptr, 10);
    const int repeats = std::max(1, std::atoi(argv[3]));
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) times.push_back(write_once(vertex_bytes / sizeof(float), index_bytes / 4));
    std::sort(times.begin(), times.end());
    std::printf("%.9f %.9f\n", times[times.size() / 2], times.front());
    return 0;
}
