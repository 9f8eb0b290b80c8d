// The viewer's "&Conv" command: Ctrl+C opens the dialog modally over the main window,
// and every opening starts from the defaults.
#pragma once

#include <QObject>

class ConvCommandTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void ctrlCOpensTheDialogOverTheMainWindow();
};
