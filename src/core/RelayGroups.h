#pragma once
// The groups of the card's 4 x 4 matrix: rows and columns joined through closed relays form one
// group, numbered after its top-most row (1 to 4); a line without a closed relay is in group 0.
// The panel colours its lines by them and kvm4410ctl prints them.

constexpr int kMatrixLines = 4;

// `crosspoint` [row][column], 0 open, else closed. Numbers every row and column that is still 0
// in `rowGroup` and `columnGroup`; a caller that numbers afresh zeroes both first.
void NumberGroups(const int (&crosspoint)[kMatrixLines][kMatrixLines], int (&rowGroup)[kMatrixLines],
                  int (&columnGroup)[kMatrixLines]);
