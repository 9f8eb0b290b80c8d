// Runs the dialog's test classes on one application object. Functions named on the
// command line (each with an optional ":tag") run only in the class that has them, and
// -functions lists the functions of every class: Qt Test itself knows one class per
// call and ends the program after listing it.
#include <QApplication>
#include <QMetaMethod>
#include <QSet>
#include <QtTest>

#include "BrowsingTest.h"
#include "AutoConvTest.h"
#include "ConvCommandTest.h"

#include <cstdio>
#include <vector>

namespace {

// The slots that Qt Test runs as test functions, in their order.
QByteArrayList TestFunctions(const QObject& test)
{
    static const QSet<QByteArray> kFixture = {"initTestCase", "cleanupTestCase", "init", "cleanup"};
    QByteArrayList names;
    const QMetaObject* meta = test.metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        const QByteArray name = method.name();
        if (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Private &&
            method.parameterCount() == 0 && !name.endsWith("_data") && !kFixture.contains(name))
            names.append(name);
    }
    return names;
}

// The function an argument names, or empty for an option or an option's value.
QByteArray NamedFunction(const char* arg, const QByteArrayList& allFunctions)
{
    const QByteArray name = QByteArray(arg).split(':').first();
    return arg[0] != '-' && allFunctions.contains(name) ? name : QByteArray();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    BrowsingTest browsing;
    AutoConvTest run;
    ConvCommandTest command;
    const std::vector<QObject*> tests = {&browsing, &run, &command};

    QByteArrayList allFunctions;
    for (const QObject* test : tests)
        allFunctions += TestFunctions(*test);
    bool namesFunctions = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "-functions") == 0) {
            for (const QByteArray& function : allFunctions)
                std::printf("%s()\n", function.constData());
            return 0;
        }
        namesFunctions = namesFunctions || !NamedFunction(argv[i], allFunctions).isEmpty();
    }

    int failed = 0;
    for (QObject* test : tests) {
        // This class's arguments: every one but the functions of the other classes.
        const QByteArrayList own = TestFunctions(*test);
        std::vector<char*> args = {argv[0]};
        bool runs = !namesFunctions;
        for (int i = 1; i < argc; ++i) {
            const QByteArray function = NamedFunction(argv[i], allFunctions);
            if (function.isEmpty() || own.contains(function))
                args.push_back(argv[i]);
            runs = runs || own.contains(function);
        }
        if (runs)
            failed += QTest::qExec(test, static_cast<int>(args.size()), args.data());
    }
    return failed == 0 ? 0 : 1;
}
