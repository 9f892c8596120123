// What the product and customer searches share: a list model of rows (a
// title, a line below it, the texts a search looks in) with a filter, a
// delegate that paints a row as a person icon with the two texts, and the
// dialog body (title, search field, list) that moves through the list with
// Up and Down and chooses with Enter or a tap.
#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <vector>

class OutlinedTextField;
class QListView;
class QTimer;

class PickListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { SubtitleRole = Qt::UserRole + 1, CurrentRole, SourceRowRole };
  struct Row {
    QString title;
    QString subtitle;
    // In any case; a row matches when one contains the query. None given:
    // the title and the subtitle (filled in as the keys are folded, so that
    // a long list is made without a list of keys for each row).
    QStringList keys;
    bool current = false;
  };
  // Rows whose keys are put in lower case at one turn of the event loop.
  static constexpr int kFoldBatch = 2000;

  explicit PickListModel(QObject* parent = nullptr);
  // The keys are put in lower case a batch at a time while the event loop is
  // idle, so that a long list shows at once; a search folds what is left.
  void setRows(std::vector<Row> rows);
  // Shows the rows one of whose keys contains the text, trimmed, in any case,
  // in their order; all rows for an empty text.
  void setFilter(const QString& text);
  // The position in setRows' list of a shown row.
  int sourceRow(int shownRow) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  // Puts the keys of the rows from folded_ up to `end` in lower case.
  void foldKeys(std::size_t end);

  std::vector<Row> rows_;
  std::size_t folded_ = 0;  // rows_[0, folded_) have lower-case keys
  QTimer* folding_;
  std::vector<int> shown_;
  QString query_;
};

class PickRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit PickRowDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class PickList : public QWidget {
  Q_OBJECT
 public:
  // onChosen gets the chosen row's position in the rows given to the model.
  PickList(const QString& title, const QString& hint, std::function<void(int)> onChosen, QWidget* parent = nullptr);

  PickListModel* model() const { return model_; }
  OutlinedTextField* field() const { return field_; }
  QListView* list() const { return list_; }
  // Tells whether the Enter being pressed ends a scanned code (then Enter
  // does not choose a row).
  std::function<bool()> scanInProgress;
  // Sets the list's height (half the window's height).
  void setListHeight(int height);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void choose(const QModelIndex& index);
  void highlightFirst();

  std::function<void(int)> onChosen_;
  PickListModel* model_;
  OutlinedTextField* field_;
  QListView* list_;
};

// Runs a picker dialog of width 400 over `parent` through the dialog seam.
class AppContext;
class QDialog;
void runPickDialog(AppContext& context, QWidget* parent, const QString& title, PickList* body, QDialog& dialog);
