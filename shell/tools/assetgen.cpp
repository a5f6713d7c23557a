// Build-time tool: turns the built interface into the compiled-in asset table.
//
//   plenta-assetgen <ui dist dir> <cache dir> <output .cpp> <brotli quality>
//
// Each file is compressed on its own and the result cached by content, so an incremental
// build only recompresses what changed. The output is rewritten only when it differs, so
// an unchanged interface does not relink the shell.

#include <algorithm>
#include <brotli/encode.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void write_file_atomically(const fs::path& path, const std::string& content) {
    fs::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out)
            throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, path);
}

std::uint64_t fnv1a(const std::string& data, std::uint64_t hash = 1469598103934665603ull) {
    for (unsigned char c : data) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string compress(const std::string& data, int quality) {
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
    if (size == 0)
        size = data.size() + 1024;
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                               reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        throw std::runtime_error("brotli compression failed");
    out.resize(size);
    return out;
}

// A C++ string literal; octal escapes keep the compiler fast on large tables.
void append_literal(std::string& out, const std::string& bytes) {
    out += '"';
    std::size_t line = 0;
    for (unsigned char c : bytes) {
        if (line > 4000) {
            out += "\"\n\"";
            line = 0;
        }
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
            line += 1;
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
            line += 4;
        }
    }
    out += '"';
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: plenta-assetgen <ui dist> <cache dir> <output.cpp> <quality>\n";
        return 2;
    }
    try {
        fs::path dist = argv[1];
        fs::path cache = argv[2];
        fs::path output = argv[3];
        int quality = std::stoi(argv[4]);
        if (quality < 0 || quality > 11)
            throw std::runtime_error("brotli quality must be between 0 and 11");
        fs::create_directories(cache);

        std::vector<std::pair<std::string, fs::path>> files;
        if (fs::is_directory(dist)) {
            for (const auto& entry : fs::recursive_directory_iterator(dist)) {
                if (entry.is_regular_file())
                    files.emplace_back("/" + fs::relative(entry.path(), dist).generic_string(),
                                       entry.path());
            }
        } else {
            std::cerr << "plenta-assetgen: warning: " << dist
                      << " does not exist; the shell will have no interface to show\n";
        }
        std::sort(files.begin(), files.end());

        std::string body;
        std::set<std::string> used;
        std::size_t raw_total = 0, compressed_total = 0;
        for (const auto& [key, path] : files) {
            std::string data = read_file(path);
            char name[40];
            std::snprintf(name, sizeof name, "%016llx-%zu-q%d.br",
                          static_cast<unsigned long long>(fnv1a(data)), data.size(), quality);
            fs::path cached = cache / name;
            std::string packed;
            if (fs::exists(cached)) {
                packed = read_file(cached);
            } else {
                packed = compress(data, quality);
                write_file_atomically(cached, packed);
            }
            used.insert(name);
            raw_total += data.size();
            compressed_total += packed.size();
            body += "    {";
            append_literal(body, key);
            body += "sv, std::string_view(";
            append_literal(body, packed);
            body += ", " + std::to_string(packed.size()) + ")},\n";
        }
        for (const auto& entry : fs::directory_iterator(cache)) {
            if (!used.contains(entry.path().filename().string()))
                fs::remove(entry.path());
        }

        std::string out = "// Generated by plenta-assetgen from the built interface. Do not edit.\n"
                          "#include \"core/assets.h\"\n\n"
                          "using namespace std::string_view_literals;\n\n"
                          "namespace plenta {\n\n";
        if (files.empty()) {
            out += "std::span<const AssetEntry> embedded_assets() { return {}; }\n";
        } else {
            out += "namespace {\nconstexpr AssetEntry kEntries[] = {\n" + body + "};\n}\n\n";
            out += "std::span<const AssetEntry> embedded_assets() { return kEntries; }\n";
        }
        out += "\n} // namespace plenta\n";

        if (!fs::exists(output) || read_file(output) != out)
            write_file_atomically(output, out);
        std::cout << "plenta-assetgen: " << files.size() << " files, " << raw_total << " -> "
                  << compressed_total << " bytes\n";
    } catch (const std::exception& e) {
        std::cerr << "plenta-assetgen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
