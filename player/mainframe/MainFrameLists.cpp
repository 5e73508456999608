// The recording lists of the main window: the year and month choices, the calendar of
// day cells that enables the days holding recordings, the filtered day list with its rows,
// and the day timeline's bars. All of it runs on the window's thread.
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "player/mainframe/CustomControls.h"
#include "player/mainframe/MainFrame.h"
#include "player/search/FileNameParse.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/Controls.h"

namespace {

constexpr int kCalendarCells = 49;
constexpr int kHeaderCells = 7;
constexpr int kCellHeight = 30;
constexpr int kRowHeight = 30;  // of the choices' items
// Entries of 100 minutes or more are not listed.
constexpr int32_t kMaxListedSeconds = 6000;
constexpr uint32_t kAlarmBar = 0xFFFF0000;
constexpr uint32_t kNormalBar = 0xFF00FF57;

// Roles of the calendar cells, kept in their tags.
enum CellTag { kTagHeader = 0, kTagDay = 1, kTagBefore = 2, kTagAfter = 3 };

QString Hex(uint32_t argb) { return QColor::fromRgba(argb).name(QColor::HexArgb); }

const char* const kWeekdays[kHeaderCells] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};

bool StartsOn(const VideoItem_t& e, int year, int month, int day) {
  return e.start.wYear == year && e.start.wMonth == month && e.start.wDay == day;
}

bool IsSelected(const QWidget* option) {
  auto* b = qobject_cast<const QAbstractButton*>(option);
  return b && b->isChecked();
}

// Setting a style sheet restyles the widget even when the text is the same: each fill of
// the calendar would restyle its 42 cells.
void SetStyleSheetIfOther(QWidget* widget, const QString& style) {
  if (widget->styleSheet() != style) widget->setStyleSheet(style);
}

void AddComboItem(QComboBox* combo, int value) {
  combo->addItem(QString::number(value));
  combo->setItemData(combo->count() - 1, QSize(0, kRowHeight), Qt::SizeHintRole);
}

}  // namespace

void CMainFrame::BuildCalendar() {
  QWidget* tile = FindControl(QStringLiteral("tile_calendar"));
  auto* grid = tile ? qobject_cast<QGridLayout*>(tile->layout()) : nullptr;
  if (grid) {
    // Day cells: blue, brighter when hovered or chosen, dark when disabled.
    tile->setStyleSheet(QStringLiteral("QPushButton#daybtn { background-color: %1; border: 1px solid %1; }"
                                       "QPushButton#daybtn:hover, QPushButton#daybtn:checked { background-color: %2; }"
                                       "QPushButton#daybtn:focus { border-color: %3; }"
                                       "QPushButton#daybtn:disabled { background-color: %4; border-color: %4; }")
                            .arg(Hex(0xFF467FA8), Hex(0xFF0063AA), Hex(0xFFA7A6AA), Hex(0xFF192533)));
    for (int i = 0; i < kCalendarCells; ++i) {
      auto* cell = new uikit::COptionUI(tile);
      cell->setObjectName(QStringLiteral("daybtn"));
      cell->setFixedHeight(kCellHeight);
      cell->SetNotifySink([this](const char* type, QWidget* sender) { SendNotify(type, sender); });
      cell->setEnabled(false);
      if (i < kHeaderCells) {
        uikit::SetTag(cell, kTagHeader);
        cell->setText(QString::fromLatin1(kWeekdays[i]));
        const bool weekend = i == 0 || i == kHeaderCells - 1;
        cell->setStyleSheet(QStringLiteral("QPushButton#daybtn:disabled { background: transparent; border: none; "
                                           "color: %1; }")
                                .arg(Hex(weekend ? 0xFFFF0110 : 0xFF9C9C9D)));
      } else {
        cell->SetAttribute(QStringLiteral("group"), QStringLiteral("calender"));
        uikit::SetTag(cell, kTagDay);
      }
      grid->addWidget(cell, i / kHeaderCells, i % kHeaderCells);
    }
  }
  auto* year = FindControl<QComboBox>(QStringLiteral("combo_year"));
  auto* month = FindControl<QComboBox>(QStringLiteral("combo_month"));
  if (year) {
    year->clear();
    for (int y = 2019; y >= 2010; --y) AddComboItem(year, y);
    year->setCurrentIndex(0);
  }
  if (month) {
    month->clear();
    for (int m = 1; m <= 12; ++m) AddComboItem(month, m);
    month->setCurrentIndex(0);
  }
}

void CMainFrame::FillYearMonthCombos() {
  auto* year = FindControl<QComboBox>(QStringLiteral("combo_year"));
  auto* month = FindControl<QComboBox>(QStringLiteral("combo_month"));
  if (year) year->clear();
  if (month) month->clear();
  std::vector<bool> year_seen(65536, false);
  bool month_seen[13] = {};
  // Years come in ascending order; months in the order they first appear.
  for (const VideoItem_t& e : full_list_) {
    if (!year_seen[e.start.wYear]) {
      year_seen[e.start.wYear] = true;
      if (year) AddComboItem(year, e.start.wYear);
    }
    if (e.start.wMonth <= 12 && !month_seen[e.start.wMonth]) {
      month_seen[e.start.wMonth] = true;
      if (month) AddComboItem(month, e.start.wMonth);
    }
  }
}

void CMainFrame::SelectComboText(const char* name, int value) {
  auto* combo = FindControl<QComboBox>(QString::fromLatin1(name));
  if (!combo) return;
  const int i = combo->findText(QString::number(value));
  if (i >= 0) combo->setCurrentIndex(i);
}

bool CMainFrame::HasRecordingOnDate(int year, int month, int day) const {
  for (const VideoItem_t& e : full_list_)
    if (StartsOn(e, year, month, day)) return true;
  return false;
}

void CMainFrame::FillCalendar(int year, int month) {
  QList<QWidget*> cells = FindControls(QStringLiteral("daybtn"));
  if (cells.size() < kCalendarCells) return;
  const int days = DaysInMonth(year, month);
  int day_of_year = 1;
  for (int m = 1; m < month; ++m) day_of_year += DaysInMonth(year, m);
  const int y = year;
  const int weekday = ((y + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400 + day_of_year - 1) % 7 + 7) % 7;
  const int first_cell = kHeaderCells + weekday;
  // The days of the month holding a recording, in one walk over the full list.
  bool has[32] = {};
  for (const VideoItem_t& e : full_list_)
    if (e.start.wYear == year && e.start.wMonth == month && e.start.wDay <= 31) has[e.start.wDay] = true;

  const QString day_style = QStringLiteral("QPushButton#daybtn { color: %1; }").arg(Hex(0xFF9C9C9D));
  const QString blank_style = QStringLiteral("QPushButton#daybtn { color: %1; }").arg(Hex(0xFFA7A6AA));
  for (int i = kHeaderCells; i < kCalendarCells; ++i) {
    auto* cell = dynamic_cast<uikit::COptionUI*>(cells[i]);
    if (!cell) continue;
    const int day = i - first_cell + 1;
    cell->Selected(false);
    cell->setVisible(true);
    if (day >= 1 && day <= days) {
      uikit::SetTag(cell, kTagDay);
      SetStyleSheetIfOther(cell, day_style);
      cell->setText(QString::number(day));
      cell->setEnabled(has[day]);
    } else {
      uikit::SetTag(cell, day < 1 ? kTagBefore : kTagAfter);
      SetStyleSheetIfOther(cell, blank_style);
      cell->setText(QString());
      cell->setEnabled(false);
    }
  }
  if (QWidget* tile = FindControl(QStringLiteral("tile_calendar"))) tile->repaint();
}

void CMainFrame::RemoveDayRows() {
  QWidget* list = FindControl(QStringLiteral("videoList"));
  if (!list) return;
  for (QWidget* row : list->findChildren<QWidget*>(QStringLiteral("videoitem"), Qt::FindDirectChildrenOnly)) {
    if (list->layout()) list->layout()->removeWidget(row);
    delete row;
  }
}

void CMainFrame::FillDayList(int year, int month, int day) {
  RemoveDayRows();
  day_list_.clear();
  const bool all = IsSelected(FindControl(QStringLiteral("filetype_all")));
  const bool normal = IsSelected(FindControl(QStringLiteral("filetype_genera")));
  const bool alarm = IsSelected(FindControl(QStringLiteral("filetype_warning")));
  for (const VideoItem_t& e : full_list_) {
    if (!StartsOn(e, year, month, day) || e.durationSec >= kMaxListedSeconds) continue;
    if (all || ((normal || e.alarm != 0) && (alarm || e.alarm == 0))) day_list_.push_back(e);
  }

  QWidget* list = FindControl(QStringLiteral("videoList"));
  if (!list) return;
  const QString alarm_text = LangText("10160");
  const QString normal_text = LangText("10161");
  // Rows added to a hidden list are shown with it in one pass, not one by one.
  const bool shown = list->isVisible();
  list->hide();
  for (size_t n = 0; n < day_list_.size(); ++n) {
    const VideoItem_t& e = day_list_[n];
    QWidget* row = BuildFromLayout(QStringLiteral("videoitem.xml"), list);
    if (!row) break;
    const int index = static_cast<int>(n);
    if (auto* button = row->findChild<QWidget*>(QStringLiteral("btn_video"))) {
      QPalette pal = button->palette();
      pal.setColor(QPalette::Button, QColor::fromRgba(0xFFFFFF00));
      button->setPalette(pal);
      uikit::SetTag(button, index);
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d_%02d:%02d ", e.start.wHour, e.start.wMinute, e.start.wSecond,
                  e.durationSec / 60, e.durationSec % 60);
    const QString label = QString::fromLatin1(text) + (e.alarm != 0 ? alarm_text : normal_text);
    if (auto* name = row->findChild<QLabel*>(QStringLiteral("label_video"))) name->setText(label);
    // The row reads as its text to assistive tools, as its label does.
    row->setAccessibleName(label);
    uikit::SetUserData(row, QString::number(index));
    uikit::SetTag(row, index);
  }
  if (shown) list->show();
}

void CMainFrame::FillChannelTimeline(int year, int month, int day) {
  if (!timeline_) return;
  timeline_->ClearSegments();
  for (const VideoItem_t& e : day_list_) {
    if (!StartsOn(e, year, month, day) || e.durationSec >= kMaxListedSeconds) continue;
    const double start = e.start.wHour * 3600.0 + e.start.wMinute * 60.0 + e.start.wSecond;
    const ChannelSegment_t bar{start, start + e.durationSec, e.alarm != 0 ? kAlarmBar : kNormalBar};
    // One row per channel of the recording, at most one per slot of an entry.
    const int channels = std::min(e.channelCount, static_cast<int32_t>(kMaxChannels));
    for (int c = 0; c < channels; ++c) timeline_->AddSegment(c, bar);
  }
  timeline_->update();
}

void CMainFrame::OnDayClicked(QWidget* day_button) {
  const int year = uikit::ControlText(FindControl(QStringLiteral("combo_year"))).toInt();
  const int month = uikit::ControlText(FindControl(QStringLiteral("combo_month"))).toInt();
  const int day = uikit::ControlText(day_button).toInt();
  FillDayList(year, month, day);
  FillChannelTimeline(year, month, day);
}
