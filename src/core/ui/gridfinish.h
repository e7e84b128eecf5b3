// What every list grid of the program does alike: one line per row, texts cut with an ellipsis
// and shown whole in a tooltip, columns at least as wide as their titles, and one column that
// takes the room the others leave, so a grid fills its window at any size.
#pragma once

class QDialog;
class QTableView;

namespace tillora {

// `stretchColumn` takes the room left over, never less than its width at the call (none when
// negative: the columns keep their widths and the user's, as in the transaction grid). Call
// again after the columns were set up anew.
void FinishGrid(QTableView *grid, int stretchColumn);

// Widens each visible column to its title where it is narrower (with room for the sort arrow).
void FitColumnsToTitles(QTableView *grid);

// The width a grid needs to show every visible column without scrolling sideways: its columns
// as they are now, its frame, its row header and room for the vertical scroll bar.
int GridWidthForColumns(const QTableView *grid);

// Enter in an editing window's grid edits the cell, or moves to the next row where the cell
// takes no typing; it never reaches the window's buttons, and the window has no default
// button, so one key can neither delete a line nor store a statement.
void EnterEditsOrMoves(QTableView *grid);
void NoDefaultButton(QDialog *window);

} // namespace tillora
