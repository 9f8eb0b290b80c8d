// Runs the dialog's test classes on one application object.
#include <QApplication>
#include <QtTest>

#include "BrowsingTest.h"
#include "AutoConvTest.h"
#include "ConvCommandTest.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int failed = 0;
    {
        BrowsingTest browsing;
        failed += QTest::qExec(&browsing, argc, argv);
    }
    {
        AutoConvTest run;
        failed += QTest::qExec(&run, argc, argv);
    }
    {
        ConvCommandTest command;
        failed += QTest::qExec(&command, argc, argv);
    }
    return failed == 0 ? 0 : 1;
}
