// The dialog right after opening, its filters, counts, destination and keys, and the
// browsing of a namespace made in a temporary folder.
#pragma once

#include <QObject>

class BrowsingTest : public QObject {
    Q_OBJECT

private slots:
    void stateAfterOpening();
    void everyControlHasItsOwnName();
    void keepsProportionsAtAnyFontSize();
    void topLevelIsTheGroupsSortedAndFoldersOnly();
    void expansionIsLazySortedAndOnce();
    void folderThatCannotBeRead();
    void fileListShowsFilesOnlyUnderTheFilter();
    void filterPairFlipsAndRefills();
    void filterWithoutSourceOnlyFlips();
    void allAndTheCountText();
    void newSourceEmptiesTheCount();
    void destinationBySelectionAndByExpanding();
    void destinationWithoutPath();
    void escapeCancelsAndThereIsNoCloseBox();
    void mountedVolumes_data();
    void mountedVolumes();
    void laterMountOnThePointWins();
    void volumeOrder_data();
    void volumeOrder();
    void systemMountsHoldTheRoot();
    void pcdExtension_data();
    void pcdExtension();
    void longNamesAreShownWhole();
};
