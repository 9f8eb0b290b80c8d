// The batch run that OK starts: the Trim Level rule, the bytes written, the counters,
// the messages, and the files left behind when something fails.
#pragma once

#include <QObject>

class AutoConvTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void trimLevelRule_data();
    void trimLevelRule();
    void firstFailingValueStopsTheExchange();
    void nothingSelectedOrNoDestDoesNothing();
    void convertsEveryPackToTheDecodersBytes();
    void enterRunsAndTheDialogStaysAsItWas();
    void nonPackInTheMiddle_data();
    void nonPackInTheMiddle();
    void statusFieldsDuringTheRun_data();
    void statusFieldsDuringTheRun();
    void packDeletedAfterListing_data();
    void packDeletedAfterListing();
    void destinationThatCannotBeWritten();
    void missingDestinationStopsAtTheFirstPack();
    void autoTrimSkipsAFrameThatIsAllBorder();
    void pathsLongerThan260Bytes();
    void truncatedPacks_data();
    void truncatedPacks();
};
