/*
 * Flood-fills the relay matrix to number its groups: NumberGroups starts one at a row that no
 * group has reached, and the two spreading functions call each other along rows and down columns
 * until no unnumbered line remains in reach.
 */
#include "core/RelayGroups.h"

namespace {

using Crosspoints = int[kMatrixLines][kMatrixLines];
using Groups = int[kMatrixLines];

void SpreadAlongRow(const Crosspoints& crosspoint, Groups& rowGroup, Groups& columnGroup, int row, int group);

void SpreadDownColumn(const Crosspoints& crosspoint, Groups& rowGroup, Groups& columnGroup, int column,
                      int fromRow, int group)
{
    for (int i = fromRow; i < kMatrixLines; ++i) {
        // Without the test for 0 the recursion would run round a closed loop of relays for ever.
        if (crosspoint[i][column] != 0 && rowGroup[i] == 0) {
            rowGroup[i] = group;
            SpreadAlongRow(crosspoint, rowGroup, columnGroup, i, group);
        }
    }
}

void SpreadAlongRow(const Crosspoints& crosspoint, Groups& rowGroup, Groups& columnGroup, int row, int group)
{
    for (int j = 0; j < kMatrixLines; ++j) {
        if (crosspoint[row][j] != 0 && columnGroup[j] == 0) {
            columnGroup[j] = group;
            SpreadDownColumn(crosspoint, rowGroup, columnGroup, j, 0, group);
        }
    }
}

}  // namespace

void NumberGroups(const int (&crosspoint)[kMatrixLines][kMatrixLines], int (&rowGroup)[kMatrixLines],
                  int (&columnGroup)[kMatrixLines])
{
    for (int r = 0; r < kMatrixLines; ++r) {
        if (rowGroup[r] != 0) {
            continue;
        }
        for (int c = 0; c < kMatrixLines; ++c) {
            if (crosspoint[r][c] == 0) {
                continue;
            }
            if (columnGroup[c] != 0) {
                rowGroup[r] = columnGroup[c];
            } else {
                // With relays (0,1), (2,1) and (2,3) closed, row 0 starts group 1, which reaches
                // column 1, row 2 and column 3; row 2 is then skipped.
                columnGroup[c] = r + 1;
                rowGroup[r] = r + 1;
                SpreadDownColumn(crosspoint, rowGroup, columnGroup, c, r + 1, r + 1);
            }
        }
    }
}
