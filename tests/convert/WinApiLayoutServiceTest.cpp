// The Windows API library against the MinGW-w64 cross compilers: every
// Type laid out as VBA lays out a Type has the size and member offsets that
// gcc gives its struct, for 64 bits and (in its 32-bit form) for 32; every
// declaration's DLL exports its entry point. One C file of static
// assertions per target, compiled once.
#include "convert/CodeFor64.h"
#include "convert/WinApiReference.h"
#include "database/WindowsApi.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace {

// The two numbers that differ between the 64-bit and 32-bit layouts; all other sizes are the same
// in both.
struct Bits {
    int pointer;  // LongPtr and String (a pointer in a Type passed to a DLL)
    int maxAlign; // 64-bit VBA aligns members on their size, 32-bit on at most 4
};
constexpr Bits k64{8, 8};
constexpr Bits k32{4, 4};

struct MemberLine {
    QString name;
    QString type;
    int count = 1;      // array elements
    int fixedText = -1; // String * N: N
};

// One Type as its text declares it, before any offsets are worked out. Index 0 of cSize is for 64
// bits and index 1 for 32; an empty entry means the text notes no different C size.
struct TypeBlock {
    QString name;
    std::vector<MemberLine> members;
    std::optional<int> cSize[2]; // "' X is packed: C size N, this Type M on 64 bits"
};

// Reads the text of one Type statement, from its Public Type line to its End Type line. A first
// line of any other form gives nullopt quietly, while a member line that cannot be read also fails
// the running test.
std::optional<TypeBlock> typeBlock(const QString& statement) {
    static const QRegularExpression head(QStringLiteral("^Public Type (\\w+)$"));
    // Groups: 1 the name, 2 the upper bound of an array that starts at 0, 3 the type, 4 the length
    // of a fixed string. Groups 2 and 4 may be unset, which is why they are tested with
    // hasCaptured.
    static const QRegularExpression member(
        QStringLiteral("^\\s+(\\w+)(?:\\(0 To (\\d+)\\))? As (\\w+)(?: \\* (\\d+))?$"));
    static const QRegularExpression packed(
        QStringLiteral("C size (\\d+), this Type \\d+ on (64|32) bits"));
    const QStringList lines = statement.split(QRegularExpression(QStringLiteral("\r?\n")));
    const QRegularExpressionMatch named = head.match(lines.value(0));
    if (!named.hasMatch())
        return std::nullopt;
    TypeBlock block{named.captured(1), {}, {}};
    // Starts after the head and stops before the last line, which is End Type and not a member.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.trimmed().startsWith(u'\'')) {
            // One comment line may carry a note for both widths, so all matches are taken.
            for (auto it = packed.globalMatch(line); it.hasNext();) {
                const QRegularExpressionMatch note = it.next();
                block.cSize[note.captured(2) == QLatin1String("64") ? 0 : 1] =
                    note.captured(1).toInt();
            }
            continue;
        }
        const QRegularExpressionMatch m = member.match(line);
        EXPECT_TRUE(m.hasMatch()) << line.toStdString();
        if (!m.hasMatch())
            return std::nullopt;
        MemberLine parsed{m.captured(1), m.captured(3)};
        // The bound is inclusive: (0 To 7) has 8 elements.
        if (m.hasCaptured(2))
            parsed.count = m.captured(2).toInt() + 1;
        if (m.hasCaptured(4))
            parsed.fixedText = m.captured(4).toInt();
        block.members.push_back(parsed);
    }
    return block;
}

struct Layout {
    int size = 0;
    int align = 1;
    std::vector<int> offsets;
};

// The Types of one form of the library, laid out as VBA lays out a Type.
class VbaLayouts {
public:
    VbaLayouts(std::map<QString, TypeBlock> blocks, Bits bits)
        : blocks_(std::move(blocks)), bits_(bits) {}

    // Places each member at the next multiple of its alignment, capped by maxAlign. A Long
    // followed by a Double puts the Double at 8 for a size of 16 on 64 bits, but at 4 for a size
    // of 12 on 32 bits. Results are kept by lower-case name. A nested Type is laid out first
    // through sizeOf, so a Type must not contain itself, and a type name that is not in blocks_
    // makes at() throw.
    const Layout& of(const QString& name) {
        const QString key = name.toLower();
        auto found = done_.find(key);
        if (found != done_.end())
            return found->second;
        Layout layout;
        int offset = 0;
        for (const MemberLine& m : blocks_.at(key).members) {
            const auto [size, align] = sizeOf(m);
            const int a = std::min(align, bits_.maxAlign);
            // Rounds up to a multiple of a: offset 5 with a = 4 gives (5 + 3) / 4 * 4 = 8.
            offset = (offset + a - 1) / a * a;
            layout.offsets.push_back(offset);
            offset += size * m.count;
            layout.align = std::max(layout.align, a);
        }
        // Pads the end so that the next element of an array of this Type is aligned too: a Long
        // and a Byte end at 5 and take 8.
        layout.size = (offset + layout.align - 1) / layout.align * layout.align;
        // Insertion into a std::map leaves references to other entries valid, so a Layout returned
        // earlier survives the nested calls that add more.
        return done_.emplace(key, layout).first->second;
    }

    const std::map<QString, TypeBlock>& blocks() const { return blocks_; }

private:
    // Size and natural alignment of one element; the caller multiplies by the count and caps the
    // alignment. A fixed string takes one byte per character and can start at any offset.
    std::pair<int, int> sizeOf(const MemberLine& m) {
        if (m.fixedText >= 0)
            return {m.fixedText, 1};
        static const QHash<QString, int> fixed{
            {QStringLiteral("Byte"), 1},     {QStringLiteral("Integer"), 2},
            {QStringLiteral("Boolean"), 2},  {QStringLiteral("Long"), 4},
            {QStringLiteral("Single"), 4},   {QStringLiteral("LongLong"), 8},
            {QStringLiteral("Currency"), 8}, {QStringLiteral("Double"), 8},
            {QStringLiteral("Date"), 8}};
        // This lookup is case-sensitive, unlike the one for Types: a built-in name in another case
        // would be looked up as a nested Type.
        if (fixed.contains(m.type))
            return {fixed.value(m.type), fixed.value(m.type)};
        if (m.type == QLatin1String("LongPtr") || m.type == QLatin1String("String"))
            return {bits_.pointer, bits_.pointer};
        const Layout& nested = of(m.type);
        return {nested.size, nested.align};
    }

    std::map<QString, TypeBlock> blocks_; // by lower-case name
    Bits bits_;
    std::map<QString, Layout> done_;
};

// Collects every Type of the library text, keyed by lower-case name; with older set, each
// statement first goes through olderStatement. Of two Types with the same name the first is kept,
// since emplace does not overwrite.
std::map<QString, TypeBlock> libraryTypes(bool older) {
    std::map<QString, TypeBlock> blocks;
    QStringList block;
    for (const QByteArray& raw : windowsApiLibraryText().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        // An empty block means no Type is open, so lines between Types are passed over.
        if (block.isEmpty() && !line.startsWith(QLatin1String("Public Type ")))
            continue;
        block << line;
        // The comparison is exact: an End Type line with trailing characters would not close the
        // block, and the lines after it would be added to the same Type.
        if (line != QLatin1String("End Type"))
            continue;
        const QString statement = block.join(QStringLiteral("\r\n"));
        block.clear();
        if (std::optional<TypeBlock> parsed =
                typeBlock(older ? olderStatement(statement) : statement))
            blocks.emplace(parsed->name.toLower(), *parsed);
    }
    return blocks;
}

// A ran of true says only that the compiler finished in time, not that it accepted the source;
// errors have to be read from the output.
struct Compiled {
    bool ran = false;
    QString output;
};

// Writes the source to a temporary directory, which is removed on return, and has the compiler
// check it without generating code. That is enough, because static assertions are evaluated during
// semantic analysis.
Compiled compile(const QString& compiler, const QString& source) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("layouts.c"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(source.toUtf8());
    // Closing flushes the buffered text, so the compiler reads the whole file.
    out.close();
    QProcess gcc;
    // gcc reports on standard error; merging the channels lets one readAll get it.
    gcc.setProcessChannelMode(QProcess::MergedChannels);
    gcc.start(compiler,
              {QStringLiteral("-fsyntax-only"), QStringLiteral("-std=gnu11"),
               QStringLiteral("-fms-extensions"), QStringLiteral("-D_WIN32_WINNT=0x0A00"),
               QStringLiteral("-DWINVER=0x0A00"), QStringLiteral("-DNTDDI_VERSION=0x0A000000"),
               QStringLiteral("-D_WIN32_IE=0x0A00"),
               QStringLiteral("-I") + QStringLiteral(TRAMSEL_SOURCE_DIR "/tools/winapi"), file});
    // Also false when the process could not start. The limit is ten minutes.
    if (!gcc.waitForFinished(600000))
        return {};
    return {true, QString::fromUtf8(gcc.readAll())};
}

// Compiles the assertions of every Type of one form, and fails for each that
// the compiler's layout does not hold.
void checkLayouts(const char* compiler, Target target) {
    const QString gcc = QStandardPaths::findExecutable(QLatin1String(compiler));
    if (gcc.isEmpty()) {
        // Skipping returns from this function only, as a failed ASSERT below does, so the tests
        // that call it do nothing afterwards.
        GTEST_SKIP() << compiler
                     << " is not installed (Debian: gcc-mingw-w64-x86-64 and gcc-mingw-w64-i686, "
                        "which scripts/install-deps.sh installs): the layouts are not checked";
    }
    const WinApiReference& reference = WinApiReference::builtIn();
    VbaLayouts layouts(libraryTypes(target == Target::Win32), target == Target::Win64 ? k64 : k32);
    // A floor on the count: if the parser stopped recognising Types, the loop below would
    // otherwise pass with little or nothing to check.
    ASSERT_GE(layouts.blocks().size(), 3000u);

    QString source = QStringLiteral("#include \"prelude.h\"\n#include <stddef.h>\n");
    int offsets = 0;
    for (const auto& [key, block] : layouts.blocks()) {
        const RefType* type = reference.type(block.name);
        ASSERT_NE(type, nullptr) << block.name.toStdString();
        ASSERT_FALSE(type->cName.isEmpty()) << block.name.toStdString();
        const std::vector<RefMember>& members = type->on(target);
        // Equal counts let one index serve the reference's members, the parsed members and the
        // offsets.
        ASSERT_EQ(members.size(), block.members.size()) << block.name.toStdString();
        const Layout& layout = layouts.of(block.name);
        // A packed struct's Type may be longer by its trailing padding, as it says.
        const std::optional<int> packed = block.cSize[target == Target::Win64 ? 0 : 1];
        const int cSize = packed ? *packed : layout.size;
        // The note must still be needed: with a C size of 12 the Type has to come out longer, say
        // 16, or the test fails.
        if (packed) {
            EXPECT_GT(layout.size, cSize) << block.name.toStdString();
        }
        source += QStringLiteral("_Static_assert(sizeof(%1) == %2, \"%3: size %2\");\n")
                      .arg(type->cName)
                      .arg(cSize)
                      .arg(block.name);
        for (size_t i = 0; i < members.size(); ++i) {
            EXPECT_EQ(members[i].name, block.members[i].name) << block.name.toStdString();
            // A member without a C counterpart gets no assertion of its own, but it has already
            // taken its room in the layout, so the offsets after it count it.
            if (members[i].cMember.isEmpty())
                continue;
            source += QStringLiteral("_Static_assert(offsetof(%1, %2) == %3, \"%4.%5 at %3\");\n")
                          .arg(type->cName, members[i].cMember)
                          .arg(layout.offsets[i])
                          .arg(block.name, block.members[i].name);
            ++offsets;
        }
    }
    EXPECT_GE(offsets, 15000);

    const Compiled compiled = compile(gcc, source);
    ASSERT_TRUE(compiled.ran) << compiler << " did not run";
    // Captures the message given to _Static_assert, which names the Type or member and the
    // expected number. The messages contain no quotes, so the match ends at the closing one.
    static const QRegularExpression failed(QStringLiteral("static assertion failed: \"([^\"]*)\""));
    int failures = 0;
    for (auto it = failed.globalMatch(compiled.output); it.hasNext();) {
        ADD_FAILURE() << compiler << ": " << it.next().captured(1).toStdString();
        ++failures;
    }
    // Other errors, such as an unknown struct or header, do not match the pattern above. Without
    // this check a source that did not compile at all would pass.
    if (failures == 0) {
        EXPECT_FALSE(compiled.output.contains(QLatin1String("error")))
            << compiled.output.left(4000).toStdString();
    }
}

TEST(WinApiLayout, TypesLayOutAsX86_64GccPutsTheirStructs) {
    checkLayouts("x86_64-w64-mingw32-gcc", Target::Win64);
}

TEST(WinApiLayout, ThirtyTwoBitFormsLayOutAsI686GccPutsTheirStructs) {
    checkLayouts("i686-w64-mingw32-gcc", Target::Win32);
}

// The function symbols of an import library: __imp_NAME with its thunk NAME
// (i686: __imp__NAME@N and _NAME@N).
QSet<QString> importedFunctions(const QString& path, bool i686) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    if (!data.startsWith("!<arch>\n") || data.mid(8, 2) != "/ " || data.size() < 72)
        return {};
    // The index's data begins at 68, after the 8-byte magic and a 60-byte member header. It holds
    // a big-endian count, that many 4-byte offsets, then the names, each ended by a zero byte.
    // With a count of 2 the names start at 68 + 4 + 8 = 80.
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData()) + 68;
    const quint32 count =
        (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
    qsizetype at = 68 + 4 + 4 * qsizetype(count);
    QSet<QString> symbols;
    for (quint32 i = 0; i < count && at < data.size(); ++i) {
        const qsizetype end = data.indexOf('\0', at);
        symbols.insert(QString::fromLatin1(data.mid(at, end - at)));
        at = end + 1;
    }
    const QString imp = i686 ? QStringLiteral("__imp__") : QStringLiteral("__imp_");
    QSet<QString> functions;
    // Both symbols are required, because imported data has an __imp_ symbol but no thunk. On i686
    // __imp__Beep@8 is kept as Beep@8 only if _Beep@8 is there too.
    for (const QString& symbol : symbols)
        if (symbol.startsWith(imp) &&
            symbols.contains((i686 ? QStringLiteral("_") : QString()) + symbol.mid(imp.size())))
            functions.insert(symbol.mid(imp.size()));
    return functions;
}

QString importLibrary(const QString& dll) {
    // winspool.drv's import library is libwinspool.a.
    return QStringLiteral("lib") + QString(dll).remove(QStringLiteral(".drv")) +
           QStringLiteral(".a");
}

TEST(WinApiLayout, EveryDeclarationsDllExportsItsEntryPoint) {
    const QString lib64 = QStringLiteral("/usr/x86_64-w64-mingw32/lib");
    const QString lib32 = QStringLiteral("/usr/i686-w64-mingw32/lib");
    if (!QDir(lib64).exists() || !QDir(lib32).exists()) {
        GTEST_SKIP() << "the MinGW-w64 import libraries are not installed (Debian: "
                        "mingw-w64-x86-64-dev and mingw-w64-i686-dev)";
    }
    std::map<QString, QSet<QString>> exports64, exports32;
    // Reads each import library once and then answers from the cache, an empty result included.
    // The widths need separate caches, since the same DLL name stands for a different file in
    // each. The returned reference stays valid as the map grows.
    const auto exported = [&](std::map<QString, QSet<QString>>& cache, const QString& dir,
                              const QString& dll, bool i686) -> const QSet<QString>& {
        auto found = cache.find(dll);
        if (found == cache.end())
            found =
                cache.emplace(dll, importedFunctions(dir + u'/' + importLibrary(dll), i686)).first;
        return found->second;
    };
    const WinApiReference& reference = WinApiReference::builtIn();
    ASSERT_GE(reference.functions().size(), 6000u);
    for (const RefFunction& function : reference.functions()) {
        EXPECT_TRUE(exported(exports64, lib64, function.dll, false).contains(function.entry64))
            << function.dll.toStdString() << " " << function.entry64.toStdString();
        // An empty entry32 means there is no 32-bit name to look for.
        if (function.entry32.isEmpty())
            continue;
        // A bytes32 of 8 looks for NAME@8 and one of 0 for NAME@0; a negative value means the
        // symbol has no such ending.
        const QString entry32 =
            function.entry32 +
            (function.bytes32 >= 0 ? u'@' + QString::number(function.bytes32) : QString());
        EXPECT_TRUE(exported(exports32, lib32, function.dll, true).contains(entry32))
            << function.dll.toStdString() << " " << entry32.toStdString();
    }

    // The DLLs that hand on others' functions export each of them, on one
    // Windows at least (olepro32's import library is i686's alone).
    int handedOn = 0;
    for (const QString& dll : {QStringLiteral("wsock32"), QStringLiteral("imagehlp"),
                               QStringLiteral("olepro32"), QStringLiteral("shfolder")}) {
        const std::vector<const RefFunction*> functions = reference.handedOnBy(dll);
        EXPECT_FALSE(functions.empty()) << dll.toStdString();
        for (const RefFunction* function : functions) {
            const bool on64 = exported(exports64, lib64, dll, false).contains(function->entry64);
            // Compares the name before the @ only, so the byte count plays no part here: NAME@8
            // matches an entry32 of NAME.
            bool on32 = false;
            for (const QString& symbol : exported(exports32, lib32, dll, true))
                on32 = on32 || symbol.section(u'@', 0, 0) == function->entry32;
            EXPECT_TRUE(on64 || on32) << dll.toStdString() << " " << function->key.toStdString();
            ++handedOn;
        }
    }
    EXPECT_GE(handedOn, 100);
}

} // namespace
