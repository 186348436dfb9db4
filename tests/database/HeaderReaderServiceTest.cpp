// The C header reader called by several imports at once: each read keeps what
// its own parses collect, so two headers read side by side (or one after the
// other) give each exactly what it gives when read alone.
#include "cheader/HeaderReader.h"
#include "database/HeaderImport.h"
#include "support/ServiceFixture.h"

#include <QFile>
#include <future>
#include <string>
#include <vector>

namespace {

// Names the vendor's header uses too, for other things: a Type of another
// layout, a constant of another value, a function of other arguments.
const QByteArray kOtherHeader = "#include <windows.h>\n"
                                "#define VND_MAX_BOARDS 99\n"
                                "#define OTHER_LIMIT 0x40\n"
                                "typedef struct VndPoint { short x; short y; short z; } VndPoint;\n"
                                "typedef struct OtherRecord { double when; VndPoint where; } "
                                "OtherRecord;\n"
                                "typedef enum OtherState { OTHER_OFF = 0, OTHER_ON = 1 } "
                                "OtherState;\n"
                                "int __stdcall VndOpen(VndPoint* where, OtherRecord* record);\n"
                                "int __stdcall OtherStart(OtherState state, LPCSTR name);\n";

struct Outcome {
    cheader::HeaderLibrary library;
    std::string error;
};

// What one read gives, or why it failed.
Outcome readAs(const cheader::HeaderOptions& options) {
    Outcome outcome;
    try {
        outcome.library = cheader::readHeader(options);
    } catch (const std::exception& e) {
        outcome.error = e.what();
    }
    return outcome;
}

void expectSame(const Outcome& read, const Outcome& alone, const std::string& header) {
    ASSERT_EQ(read.error, alone.error) << header;
    EXPECT_EQ(read.library.text, alone.library.text) << header;
    EXPECT_EQ(read.library.reference, alone.library.reference) << header;
    EXPECT_EQ(read.library.declarations, alone.library.declarations) << header;
    EXPECT_EQ(read.library.types, alone.library.types) << header;
    EXPECT_EQ(read.library.enums, alone.library.enums) << header;
    EXPECT_EQ(read.library.constants, alone.library.constants) << header;
    EXPECT_EQ(read.library.cdecl, alone.library.cdecl) << header;
    EXPECT_EQ(read.library.leftOut, alone.library.leftOut) << header;
}

class HeaderReaderTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        if (const QString missing = headerImportMissing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        vendor = options(TRAMSEL_SOURCE_DIR "/tests/cli/headers/vendor.h", "vendor.dll");
        other = options(
            QFile::encodeName(writeFile(QStringLiteral("other.h"), kOtherHeader)).toStdString(),
            "other.dll");
        vendorAlone = readAs(vendor);
        otherAlone = readAs(other);
        ASSERT_EQ(vendorAlone.error, "");
        ASSERT_EQ(otherAlone.error, "");
        // Each as read alone holds its own items, not the other's.
        const std::string& v = vendorAlone.library.text;
        const std::string& o = otherAlone.library.text;
        for (const char* own : {"Public Const VND_MAX_BOARDS As Long = 16", "    rate As Double",
                                "Function VndGetInfo Lib \"vendor.dll\""})
            ASSERT_NE(v.find(own), std::string::npos) << own << "\n" << v;
        for (const char* own : {"Public Const VND_MAX_BOARDS As Long = 99", "    z As Integer",
                                "Public Enum OtherState", "Function OtherStart Lib \"other.dll\"",
                                "(ByRef where As VndPoint, ByRef record As OtherRecord)"})
            ASSERT_NE(o.find(own), std::string::npos) << own << "\n" << o;
        for (const char* others : {"OtherRecord", "OTHER_LIMIT", "z As Integer"})
            ASSERT_EQ(v.find(others), std::string::npos) << others << "\n" << v;
        for (const char* others : {"VndGetInfo", "VndInfo", "rate As Double", "VND_FLAG_FAST"})
            ASSERT_EQ(o.find(others), std::string::npos) << others << "\n" << o;
    }

    static cheader::HeaderOptions options(const std::string& header, const std::string& dll) {
        cheader::HeaderOptions o;
        o.header = header;
        o.dll = dll;
        o.systemHeaders = cheader::systemHeadersDir();
        o.clangInclude = cheader::clangIncludeDir();
        return o;
    }

    cheader::HeaderOptions vendor, other;
    Outcome vendorAlone, otherAlone;
};

TEST_F(HeaderReaderTest, OneAfterTheOtherEachGivesItsOwnItems) {
    expectSame(readAs(other), otherAlone, "other.h after vendor.h");
    expectSame(readAs(vendor), vendorAlone, "vendor.h after other.h");
    expectSame(readAs(vendor), vendorAlone, "vendor.h after itself");
}

TEST_F(HeaderReaderTest, SideBySideEachGivesItsOwnItems) {
    // Both reads start together and run their parses at the same time; each
    // reads its header twice, so that one's second read meets the other's first.
    std::promise<void> go;
    const std::shared_future<void> start = go.get_future().share();
    const auto twice = [start](const cheader::HeaderOptions& options) {
        start.wait();
        std::vector<Outcome> outcomes;
        for (int i = 0; i < 2; ++i)
            outcomes.push_back(readAs(options));
        return outcomes;
    };
    auto vendorReads = std::async(std::launch::async, twice, vendor);
    auto otherReads = std::async(std::launch::async, twice, other);
    go.set_value();
    for (const Outcome& read : vendorReads.get())
        expectSame(read, vendorAlone, "vendor.h beside other.h");
    for (const Outcome& read : otherReads.get())
        expectSame(read, otherAlone, "other.h beside vendor.h");
}

} // namespace
