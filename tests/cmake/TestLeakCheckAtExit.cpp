#include <QProcess>
#include <QTest>

#if defined(__SANITIZE_ADDRESS__)
#define VRK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VRK_ADDRESS_SANITIZER 1
#endif
#endif

class TestLeakCheckAtExit : public QObject
{
    Q_OBJECT

private slots:
    void moduleLoadedLateLeavesTheCheckWhole();
};

// A program of this build that has loaded a module with thread-local variables, as Qt's image plugins bring
// libjpeg, ends through the sanitizer's leak check without that check failing, wherever the block landed.
void TestLeakCheckAtExit::moduleLoadedLateLeavesTheCheckWhole()
{
#if !defined(VRK_ADDRESS_SANITIZER)
    QSKIP("only a build with AddressSanitizer checks for leaks at exit");
#endif
    QProcess program;
    program.start(QStringLiteral(VRK_LATE_THREAD_LOCAL), { QStringLiteral(VRK_THREAD_LOCAL_MODULE) });
    QVERIFY(program.waitForFinished(120'000));
    const QByteArray errors = program.readAllStandardError();
    QVERIFY2(program.exitStatus() == QProcess::NormalExit, errors.constData());
    QVERIFY2(program.exitCode() == 0, errors.constData());
    QVERIFY2(!errors.contains("LeakSanitizer"), errors.constData());
}

VRK_TEST_GUILESS_MAIN(TestLeakCheckAtExit)
#include "TestLeakCheckAtExit.moc"
