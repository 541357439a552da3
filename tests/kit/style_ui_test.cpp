/*
 * Checks the shared look of the widgets where it can be measured: pixels of a painted table, the
 * text a field shows for a value, and the language of Qt's own dialogs. The tests need a running
 * QApplication, as they create and paint real widgets.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include "kit/style.h"

TEST(Style, TablesPaintTheRowBackgroundOfTheModel) {
    QStandardItemModel model(3, 1);
    for (int r = 0; r < 3; ++r) {
        model.setItem(r, 0, new QStandardItem(QStringLiteral("x")));
        if (r % 2 == 0) model.item(r, 0)->setBackground(QColor("#F6FAFD"));
    }
    QTableView table;
    table.setModel(&model);
    style::setup_table(&table);
    table.resize(300, 200);
    table.show();
    QApplication::processEvents();
    const QImage shot = table.viewport()->grab().toImage();
    // Rows are 38 pixels high, so y = 19 is the middle of the first row and y = 57 that of the
    // second. Another row height moves both points.
    EXPECT_EQ(shot.pixelColor(80, 38 / 2), QColor("#F6FAFD")) << "first row striped";
    EXPECT_EQ(shot.pixelColor(80, 38 + 38 / 2), QColor(Qt::white)) << "second row plain";
    EXPECT_EQ(table.verticalHeader()->defaultSectionSize(), 38);
}

TEST(Style, FieldDisplayRule) {
    QLineEdit line;
    line.setText("old");
    // A double keeps its decimal part even when whole, an integer has none (14 below), and a null
    // value clears what stood there before.
    style::set_field_text(&line, QVariant(1500.0));
    EXPECT_EQ(line.text(), "1500.0");
    style::set_field_text(&line, QVariant());
    EXPECT_EQ(line.text(), "");
    QComboBox editable;
    editable.setEditable(true);
    editable.addItems({"a", "b"});
    style::set_field_text(&editable, QVariant(qint64(14)));
    EXPECT_EQ(editable.currentText(), "14");
    QComboBox fixed;
    fixed.addItems({"Новый", "Готов"});
    // A list that is not editable can only show one of its items, so the text has to select the
    // matching one.
    style::set_field_text(&fixed, QStringLiteral("Готов"));
    EXPECT_EQ(fixed.currentText(), "Готов");
}

// Message boxes, the one-line prompt and the file pickers are the toolkit's own: their buttons
// and labels speak Russian only when its translations are loaded.
TEST(Style, ToolkitDialogsSpeakRussian) {
    ASSERT_TRUE(style::install_toolkit_translations());
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Open)->text(), QStringLiteral("Открыть"));
    QFileDialog picker;
    // The platform's own picker would bring its own labels; Qt's dialog takes them from the loaded
    // translations.
    picker.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_NE(picker.labelText(QFileDialog::FileName), QStringLiteral("File &name:"));
    EXPECT_NE(picker.labelText(QFileDialog::LookIn), QStringLiteral("Look in:"));
}
