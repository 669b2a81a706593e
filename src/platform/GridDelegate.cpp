#include "GridParts.h"

#include <QApplication>
#include <QCache>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QtMath>
#include <QTimer>
#include <QToolButton>

namespace {
// Everything the style's drawing of a text cell depends on.
struct TCellKey {
    QString text;
    QString font;
    QSize size;                    // of the image, in device pixels
    qreal sx = 1, sy = 1;          // the painter's scale (form zoom, screen density)
    qreal phaseX = 0, phaseY = 0;  // where the cell begins within its first device pixel
    int state = 0, align = 0, features = 0, elide = 0, direction = 0, position = 0, fillStyle = 0;
    QRgb base = 0, fill = 0, text_ = 0, highlight = 0, highlightedText = 0;
    bool operator==(const TCellKey& o) const
    {
        return text == o.text && size == o.size && sx == o.sx && sy == o.sy && phaseX == o.phaseX &&
               phaseY == o.phaseY && state == o.state && align == o.align && features == o.features &&
               elide == o.elide && direction == o.direction && position == o.position && fillStyle == o.fillStyle &&
               base == o.base && fill == o.fill && text_ == o.text_ && highlight == o.highlight &&
               highlightedText == o.highlightedText && font == o.font;
    }
};

size_t qHash(const TCellKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.size.width(), k.size.height(), k.state, k.align, k.fill, k.text_);
}

// Costs in kilobytes: about two screens of a wide grid.
constexpr int kCacheKb = 8 * 1024;

struct TCellImages {
    bool on = true;
    QCache<TCellKey, QPixmap> images{kCacheKb};
    QFont lastFont;
    QString lastFontKey;
};

TCellImages& cellImages()
{
    static TCellImages c;
    return c;
}
}  // namespace

void TStringGrid::SetCellImageCache(bool on) { cellImages().on = on; }

void TStringGrid::ClearCellImages() { cellImages().images.clear(); }

void TGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // A cell partly scrolled out is drawn in the part that shows: its text is laid out (and
    // elided) there, so a right-aligned 11440.350 never shows as "40.350".
    if (const auto* view = qobject_cast<const QAbstractItemView*>(opt.widget)) {
        const QRect shown = view->viewport()->rect();
        const int left = qMax(opt.rect.left(), shown.left());
        const int right = qMin(opt.rect.right(), shown.right());
        if (right > left && (left != opt.rect.left() || right != opt.rect.right())) {
            opt.rect.setLeft(left);
            opt.rect.setRight(right);
        }
    }
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    TCellImages& cache = cellImages();
    const Qt::BrushStyle fillStyle = opt.backgroundBrush.style();
    // The colour group as the style picks it.
    QPalette::ColorGroup cg = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    if (cg == QPalette::Normal && !(opt.state & QStyle::State_Active))
        cg = QPalette::Inactive;
    const QBrush& base = opt.palette.brush(cg, QPalette::Base);
    // Images are made in device pixels, for the scale the painter draws at: a zoomed form's text
    // stays as sharp as when painted directly.
    const QTransform toDevice = painter->deviceTransform();
    const QRectF onDevice = toDevice.mapRect(QRectF(opt.rect));
    // The device pixels the cell covers: those whose centres lie inside it, as a fill would.
    const int x0 = qCeil(onDevice.left() - 0.5), y0 = qCeil(onDevice.top() - 0.5);
    const int x1 = qCeil(onDevice.right() - 0.5), y1 = qCeil(onDevice.bottom() - 0.5);
    // Icons, check boxes, editors, alternate rows and patterned fills are painted as they come;
    // so is a cell with no text, which is a fill at most, and a rotated or sheared painter.
    if (!cache.on || opt.text.isEmpty() || x1 <= x0 || y1 <= y0 || toDevice.type() > QTransform::TxScale ||
        toDevice.m11() <= 0 || toDevice.m22() <= 0 || (opt.state & QStyle::State_Editing) ||
        (opt.features & (QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration |
                         QStyleOptionViewItem::Alternate)) ||
        (fillStyle != Qt::NoBrush && fillStyle != Qt::SolidPattern) || base.style() != Qt::SolidPattern) {
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }
    if (!(opt.font == cache.lastFont) || cache.lastFontKey.isEmpty()) {
        cache.lastFont = opt.font;
        cache.lastFontKey = opt.font.key();
    }
    TCellKey key;
    key.text = opt.text;
    key.font = cache.lastFontKey;
    key.size = QSize(x1 - x0, y1 - y0);
    key.sx = toDevice.m11();
    key.sy = toDevice.m22();
    key.phaseX = onDevice.left() - x0;
    key.phaseY = onDevice.top() - y0;
    key.state = int(opt.state);
    key.align = int(opt.displayAlignment);
    key.features = int(opt.features);
    key.elide = int(opt.textElideMode);
    key.direction = int(opt.direction);
    key.position = int(opt.viewItemPosition);
    key.fillStyle = int(fillStyle);
    key.base = base.color().rgba();
    key.fill = fillStyle == Qt::NoBrush ? 0 : opt.backgroundBrush.color().rgba();
    key.text_ = opt.palette.color(cg, QPalette::Text).rgba();
    key.highlight = opt.palette.color(cg, QPalette::Highlight).rgba();
    key.highlightedText = opt.palette.color(cg, QPalette::HighlightedText).rgba();
    // Pixel for pixel on the device, whatever the painter's own scale.
    const auto put = [&](const QPixmap& image) {
        painter->save();
        painter->setWorldTransform(toDevice.inverted() * painter->worldTransform());
        painter->drawPixmap(QPoint(x0, y0), image);
        painter->restore();
    };
    if (const QPixmap* image = cache.images.object(key)) {
        put(*image);
        return;
    }
    // Drawn once into an image of the cell on the view's own background (opaque, so text is
    // smoothed exactly as on the view), then the image is drawn where the cell is.
    auto* image = new QPixmap(key.size);
    image->fill(base.color());
    {
        QPainter p(image);
        p.translate(key.phaseX, key.phaseY);
        p.scale(key.sx, key.sy);
        QStyleOptionViewItem local = opt;
        local.rect = QRect(QPoint(0, 0), opt.rect.size());
        style->drawControl(QStyle::CE_ItemViewItem, &local, &p, widget);
    }
    put(*image);
    const int kb = qMax(1, int(qint64(image->width()) * image->height() * 4 / 1024));
    cache.images.insert(key, image, kb);
}

void TGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const int col = index.column() + m_grid->m_fixedCols;
    const int row = index.row() + m_grid->m_fixedRows;
    if (m_grid->col(col).wrap)
        option->features |= QStyleOptionViewItem::WrapText;
    else
        option->features &= ~QStyleOptionViewItem::WrapText;
    if (!m_grid->OnGetCellLayout)
        return;
    int state = gcsNormal;
    if (option->state & QStyle::State_Selected)
        state |= gcsSelected;
    if (option->state & QStyle::State_HasFocus)
        state |= gcsFocused;
    TGridCellLayout layout;
    m_grid->OnGetCellLayout(col, row, layout, state);
    if (layout.Fill.isValid())
        option->backgroundBrush = layout.Fill;
    if (layout.TextColor.isValid())
        option->palette.setColor(QPalette::Text, layout.TextColor);
}

QWidget* TGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    const int col = index.column() + m_grid->m_fixedCols;
    const int row = index.row() + m_grid->m_fixedRows;
    switch (m_grid->ColEditor(col)) {
    case TGridColumnEditor::PickList: {
        auto* box = new TGridPickBox(parent);
        box->setObjectName(QStringLiteral("pickList"));
        box->addItems(m_grid->ColChoices(col));
        box->setFrame(false);
        // The list's rows are as tall as the grid's: each is a finger's tap.
        box->setItemDelegate(new QStyledItemDelegate(box));
        for (int i = 0; i < box->count(); ++i)
            box->setItemData(i, QSize(0, option.rect.height()), Qt::SizeHintRole);
        // The pick is written and the cell closed once the list goes; the close waits for the
        // combo box to finish its own handling of the tap.
        auto* self = const_cast<TGridDelegate*>(this);
        QObject::connect(box, &TGridPickBox::listClosed, box, [self, box] {
            QTimer::singleShot(0, box, [self, box] {
                emit self->commitData(box);
                emit self->closeEditor(box, QAbstractItemDelegate::NoHint);
            });
        });
        return box;
    }
    case TGridColumnEditor::EllipsisButton: {
        auto* w = new QWidget(parent);
        w->setAutoFillBackground(true);
        auto* lay = new QHBoxLayout(w);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
        auto* edit = new QLineEdit(w);
        edit->setObjectName(QStringLiteral("edit"));
        edit->setFrame(false);
        auto* btn = new QToolButton(w);
        btn->setText(QStringLiteral(".."));
        lay->addWidget(edit, 1);
        lay->addWidget(btn);
        w->setFocusProxy(edit);
        TStringGrid* grid = m_grid;
        QObject::connect(btn, &QToolButton::clicked, grid,
                         [grid, col, row] { emit grid->EditButtonClicked(col, row); });
        return w;
    }
    case TGridColumnEditor::Text:
        break;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

bool TGridDelegate::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::FocusOut)
        if (auto* box = qobject_cast<TGridPickBox*>(object); box && box->ListOpen())
            return false;
    return QStyledItemDelegate::eventFilter(object, event);
}

void TGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        const int i = box->findText(text);
        box->setCurrentIndex(i);
        return;
    }
    if (auto* edit = editor->findChild<QLineEdit*>(QStringLiteral("edit"))) {
        edit->setText(text);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        model->setData(index, box->currentText());
        return;
    }
    if (auto* edit = editor->findChild<QLineEdit*>(QStringLiteral("edit"))) {
        model->setData(index, edit->text());
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}
