#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// g++ 12 miscompiles a coroutine whose if, while, do-while, for or switch condition holds a co_await that is not
// the initialiser of a variable declared in that condition: the frame gets the hidden flag that holds the
// condition ahead of its resume pointer, so the first resume jumps to whatever that word holds (a feed's reader
// written `while (co_await subscription->next())` crashed on its first event). Whether a function is hit depends
// on what else it declares, so no such condition is written anywhere: the awaited value goes into a variable of
// its own, `while (std::optional<HueEvent> event = co_await …)` or `const bool done = co_await …; if (done)`.
namespace
{

// The text with comments, string and character literals blanked, lines kept, so what is left is code.
QString codeOnly(const QString &text)
{
    QString code = text;
    qsizetype k = 0;
    const qsizetype n = code.size();
    auto blank = [&](qsizetype from, qsizetype to) {
        for (qsizetype j = from; j < to && j < n; ++j) {
            if (code[j] != u'\n') {
                code[j] = u' ';
            }
        }
    };
    // A quote inside a number is a digit separator (1'000, 0xFF'FF), not the start of a character literal (u'x').
    auto inNumber = [&](qsizetype quote) {
        qsizetype start = quote;
        while (
            start > 0 && (code[start - 1].isLetterOrNumber() || code[start - 1] == u'_' || code[start - 1] == u'\'')) {
            --start;
        }
        return start < quote && code[start].isDigit();
    };
    while (k < n) {
        const QChar c = code[k];
        const QChar next = k + 1 < n ? code[k + 1] : QChar();
        if (c == u'/' && next == u'/') {
            const qsizetype end = code.indexOf(u'\n', k);
            blank(k, end < 0 ? n : end);
            k = end < 0 ? n : end;
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = code.indexOf(u"*/"_s, k + 2);
            blank(k, end < 0 ? n : end + 2);
            k = end < 0 ? n : end + 2;
        } else if (c == u'R' && next == u'"' && (k == 0 || !(code[k - 1].isLetterOrNumber() || code[k - 1] == u'_'))) {
            const qsizetype open = code.indexOf(u'(', k + 2);
            const QString close = u')' + code.mid(k + 2, open - k - 2) + u'"';
            const qsizetype end = open < 0 ? -1 : code.indexOf(close, open);
            blank(k, end < 0 ? n : end + close.size());
            k = end < 0 ? n : end + close.size();
        } else if (c == u'"' || (c == u'\'' && !inNumber(k))) {
            qsizetype j = k + 1;
            while (j < n && code[j] != c && code[j] != u'\n') {
                j += code[j] == u'\\' ? 2 : 1;
            }
            blank(k, j + 1);
            k = j + 1;
        } else {
            ++k;
        }
    }
    return code;
}

// From the parenthesis at `open`, the text up to its match; empty when it has none.
QString parenthesised(const QString &code, qsizetype open)
{
    int depth = 0;
    for (qsizetype k = open; k < code.size(); ++k) {
        if (code[k] == u'(') {
            ++depth;
        } else if (code[k] == u')' && --depth == 0) {
            return code.mid(open + 1, k - open - 1);
        }
    }
    return {};
}

// The parts of `text` between semicolons outside brackets of any kind.
QStringList topLevelParts(const QString &text)
{
    QStringList parts;
    int depth = 0;
    qsizetype from = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        if (c == u'(' || c == u'[' || c == u'{') {
            ++depth;
        } else if (c == u')' || c == u']' || c == u'}') {
            --depth;
        } else if (c == u';' && depth == 0) {
            parts.append(text.mid(from, k - from));
            from = k + 1;
        }
    }
    parts.append(text.mid(from));
    return parts;
}

bool awaits(const QString &text)
{
    static const QRegularExpression await(u"\\bco_await\\b"_s);
    return text.contains(await);
}

// A condition that declares a variable with the awaited value: `type name = co_await …`, `type name{ co_await … }`,
// `auto [a, b] = co_await …`. A lone name before the "=" is an assignment.
bool declaresTheAwaited(const QString &condition)
{
    static const QRegularExpression declarator(u"^(?:[\\w:]+(?:<.*>)?[\\s*&]+)+(?:\\w+|\\[[\\w\\s,]*\\])$"_s);
    const QString before = condition.left(condition.indexOf(u"co_await"_s)).trimmed();
    if (!before.endsWith(u'=') && !before.endsWith(u'{')) {
        return false;
    }
    const QString name = before.chopped(1).trimmed();
    return !name.endsWith(u'=') && !name.endsWith(u'!') && !name.endsWith(u'<') && !name.endsWith(u'>')
        && declarator.match(name).hasMatch();
}

struct Finding
{
    int line = 0;
    QString condition;
};

// Every condition of the code that holds a co_await other than as a declared variable's initialiser.
QList<Finding> bareAwaitConditions(const QString &text)
{
    const QString code = codeOnly(text);
    static const QRegularExpression keyword(u"\\b(if|while|switch|for)\\s*(?:constexpr\\s*)?\\("_s);
    QList<Finding> found;
    for (auto it = keyword.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString inside = parenthesised(code, match.capturedEnd() - 1);
        if (!awaits(inside)) {
            continue;
        }
        const QStringList parts = topLevelParts(inside);
        QStringList conditions;
        if (match.captured(1) == u"for"_s) {
            if (parts.size() == 1) {
                continue; // a range for: its range is a declaration's initialiser
            }
            conditions = parts.mid(1); // the condition and the step
        } else {
            conditions = { parts.constLast() }; // an init-statement before it is a statement of its own
        }
        for (const QString &condition : conditions) {
            if (awaits(condition) && !declaresTheAwaited(condition)) {
                found.append(Finding { .line = int(code.left(match.capturedStart()).count(u'\n')) + 1,
                    .condition = condition.simplified() });
            }
        }
    }
    return found;
}

}

class TestCoroutineConditions final : public QObject
{
    Q_OBJECT

private slots:
    void conditionsAreRead_data();
    void conditionsAreRead();
    void noSourceAwaitsInABareCondition();
};

void TestCoroutineConditions::conditionsAreRead_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("bare");

    QTest::newRow("while on the awaited value") << u"while (co_await s->next()) { }"_s << 1;
    QTest::newRow("if on its negation") << u"if (!co_await pause(clock)) {\n}"_s << 1;
    QTest::newRow("else if with a test") << u"} else if ((co_await f()).has_value()) {"_s << 1;
    QTest::newRow("switch") << u"switch (co_await kind()) {"_s << 1;
    QTest::newRow("do-while") << u"do { x(); } while (co_await more());"_s << 1;
    QTest::newRow("for condition") << u"for (int i = 0; co_await more(i); ++i) {"_s << 1;
    QTest::newRow("assignment") << u"while (x = co_await next()) {"_s << 1;
    QTest::newRow("beside another test") << u"if (alive && co_await ready()) {"_s << 1;
    QTest::newRow("over lines") << u"if (alive\n    && !co_await\n        ready()) {"_s << 1;
    QTest::newRow("after an init-statement") << u"if (auto a = f(); co_await g(a)) {"_s << 1;

    QTest::newRow("declared optional") << u"while (const std::optional<HueEvent> event = co_await s->next()) {"_s << 0;
    QTest::newRow("declared auto") << u"if (auto error = co_await save(a, b)) {"_s << 0;
    QTest::newRow("declared with braces") << u"if (bool done{ co_await f() }) {"_s << 0;
    QTest::newRow("structured binding") << u"if (auto [ok, why] = co_await f(); ok) {"_s << 0;
    QTest::newRow("range for") << u"for (const AppShortcut &s : co_await appShortcuts(m)) {"_s << 0;
    QTest::newRow("awaited beforehand") << u"const bool done = co_await f();\nif (!done) {"_s << 0;
    QTest::newRow("in the body") << u"if (ready) { co_await f(); }"_s << 0;
    QTest::newRow("in a comment") << u"// while (co_await next())\nif (x) {"_s << 0;
    QTest::newRow("in a string") << u"const char *s = \"if (co_await x)\";"_s << 0;
    QTest::newRow("in a raw string") << u"auto s = R\"(while (co_await x))\";"_s << 0;
    QTest::newRow("after a digit separator") << u"int n = 1'000; if (co_await f(n)) { }"_s << 1;
    QTest::newRow("after a character literal") << u"if (c == u'(') { co_await f(); }"_s << 0;
    QTest::newRow("a comparison before it") << u"if (a == co_await f()) {"_s << 1;
}

void TestCoroutineConditions::conditionsAreRead()
{
    QFETCH(QString, code);
    QFETCH(int, bare);
    const QList<Finding> found = bareAwaitConditions(code);
    QVERIFY2(found.size() == bare, qPrintable(found.isEmpty() ? u"none"_s : found.constFirst().condition));
}

// Walks every source of the program, its library, tools, tests, benchmarks and fuzzers.
void TestCoroutineConditions::noSourceAwaitsInABareCondition()
{
    const QDir root(QStringLiteral(VRK_FIXTURES_DIR "/../.."));
    QVERIFY(root.exists(u"src/pellanor"_s));
    QStringList offending;
    int files = 0;
    for (const QString &folder : { u"src"_s, u"tools"_s, u"tests"_s, u"benchmarks"_s, u"fuzz"_s }) {
        QDirIterator it(root.filePath(folder), { u"*.cpp"_s, u"*.h"_s }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            ++files;
            for (const Finding &finding : bareAwaitConditions(QString::fromUtf8(file.readAll()))) {
                offending.append(root.relativeFilePath(path) + u':' + QString::number(finding.line) + u": ("_s
                    + finding.condition + u')');
            }
        }
    }
    QVERIFY(files > 100);
    QVERIFY2(offending.isEmpty(), qPrintable(u"\n"_s + offending.join(u'\n')));
}

VRK_TEST_GUILESS_MAIN(TestCoroutineConditions)
#include "TestCoroutineConditions.moc"
