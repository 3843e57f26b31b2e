// xmkc: the note-chart compiler.
//
//   xmkc SOURCE OUTPUT   compile chart source text into a ".xmk" chart
//   xmkc --dump CHART    print a ".xmk" chart as source text
//
// The source format is described in game/chart/xmk_source.h: one record per
// line (header, tempo, timesig, event) with key=value fields, e.g.
//
//   tempo tick=0 bpm=120
//   timesig tick=0 measure=1 sig=4/4
//   event start=0.5 type=300 text="Intro"
//   event start=1.0 end=1.5 type=5 b11=4
//
// The output is written to a temporary file and renamed, so a failed run
// never leaves a half-written chart behind.
#include "game/chart/xmk_file.h"
#include "game/chart/xmk_source.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool ReadWholeFile(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int Usage() {
    std::cerr << "usage: xmkc SOURCE OUTPUT\n       xmkc --dump CHART\n";
    return 2;
}

int Dump(const char* path) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        std::cerr << path << ": cannot read\n";
        return 1;
    }
    std::vector<u8> buffer(bytes.begin(), bytes.end());
    SXmkHeaderBlock chart;
    const SXmkFixupResult r = XmkFixup(buffer.data(), buffer.size(), chart);
    if (r.m_eStatus != EXmkStatus::OK) {
        std::cerr << path << ": " << XmkStatusText(r.m_eStatus) << " (record " << r.m_uRecord << ")\n";
        return 1;
    }
    if (!r.m_bChecksumMatches)
        std::cerr << path << ": warning: the stored checksum does not match the data\n";
    std::cout << XmkToSource(chart);
    return 0;
}

int Compile(const char* sourcePath, const char* outputPath) {
    std::string text;
    if (!ReadWholeFile(sourcePath, text)) {
        std::cerr << sourcePath << ": cannot read\n";
        return 1;
    }
    std::vector<u8> chart;
    std::string error;
    if (!CompileXmkSource(text, chart, error)) {
        std::cerr << sourcePath << ":" << error << "\n";
        return 1;
    }
    const std::string temporary = std::string(outputPath) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(chart.data()), std::streamsize(chart.size()));
        if (!out.flush()) {
            std::cerr << temporary << ": cannot write\n";
            std::remove(temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), outputPath) != 0) {
        std::cerr << outputPath << ": cannot write\n";
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--dump")
        return Dump(argv[2]);
    if (argc == 3 && argv[1][0] != '-')
        return Compile(argv[1], argv[2]);
    return Usage();
}
