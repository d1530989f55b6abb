/*
 * Turns a report template into pages ready to paint. Report::prepare runs a Layout for each
 * template page, all of them adding to one output in template order. A Layout moves a cursor, m_y,
 * down the current page: place decides whether a band goes here, on a fresh page or in pieces, and
 * put copies its objects to their final position, so the template stays unchanged. newPage has to
 * run before put, which writes to the last page.
 */
#include "report/Report.h"

#include <QRegularExpression>
#include <cmath>

namespace report {

// The CR LF pair comes first in the pattern so that it counts as one break, not two. Empty text
// gives no lines, where split alone would give one blank line.
void ReportObject::setText(const QString &text) {
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    lines = text.isEmpty() ? QStringList() : text.split(breaks);
}

QSizeF ReportPage::paperSizeMm() const {
    const QSizeF s = QPageSize(paper).size(QPageSize::Millimeter);
    return orientation == QPageLayout::Landscape ? s.transposed() : s;
}

// Margins come off the paper as already turned: A4 upright with 10 mm margins leaves 190 by 277
// mm, about 718 by 1047 units.
QSizeF ReportPage::printableSize() const {
    const QSizeF s = paperSizeMm();
    return QSizeF(mm(s.width() - marginsMm.left() - marginsMm.right()),
                  mm(s.height() - marginsMm.top() - marginsMm.bottom()));
}

std::vector<const ReportObject *> PreparedPage::find(const QString &name) const {
    std::vector<const ReportObject *> found;
    for (const PlacedObject &p : objects)
        if (p.object.name == name)
            found.push_back(&p.object);
    return found;
}

QPageLayout PreparedPage::pageLayout() const {
    return QPageLayout(QPageSize(paper), orientation, marginsMm, QPageLayout::Millimeter);
}

// The first match in page, band and object order wins. Adding pages, bands or objects afterwards
// can leave the returned pointer dangling.
ReportObject *Report::object(const QString &name) {
    for (ReportPage &p : pages)
        for (Band &b : p.bands)
            for (ReportObject &o : b.objects)
                if (o.name == name)
                    return &o;
    return nullptr;
}

Band *Report::band(const QString &name) {
    for (ReportPage &p : pages)
        for (Band &b : p.bands)
            if (b.name == name)
                return &b;
    return nullptr;
}

namespace {

double lineStep(const ReportObject &memo) {
    // Without an explicit step, a line takes the font height plus a fifth (1/96 inch units).
    return memo.lineHeight > 0 ? memo.lineHeight : memo.font.pointSize * 96.0 / 72.0 * 1.2;
}

// The memo of a band that carries the most lines: the one a split divides.
int splitMemoIndex(const Band &band) {
    // Stays -1 when the band has no memo; on a tie the earlier memo is kept.
    int best = -1;
    for (int i = 0; i < int(band.objects.size()); ++i) {
        const ReportObject &o = band.objects[i];
        if (o.kind == ObjectKind::Memo &&
            (best < 0 || o.lines.size() > band.objects[best].lines.size()))
            best = i;
    }
    return best;
}

class Layout {
public:
    Layout(const ReportPage &page, const QDateTime &now, PreparedReport &out)
        : m_page(page), m_now(now), m_out(out), m_height(page.printableSize().height()) {}

    void run() {
        newPage();
        for (const Band &b : m_page.bands) {
            switch (b.kind) {
            case BandKind::Overlay:
                break;
            case BandKind::MasterData:
                for (int r = 0; r < b.rowCount; ++r)
                    place(b);
                break;
            case BandKind::ReportTitle:
            case BandKind::Footer:
                place(b);
                break;
            }
        }
    }

private:
    void newPage() {
        PreparedPage p;
        p.paper = m_page.paper;
        p.orientation = m_page.orientation;
        p.marginsMm = m_page.marginsMm;
        m_out.pages.push_back(std::move(p));
        m_y = 0;
        // Overlays go in first, so later bands are painted over them. They leave m_y at 0: the
        // other bands make no room for them.
        for (const Band &b : m_page.bands)
            if (b.kind == BandKind::Overlay)
                put(b, b.objects, b.top);
    }

    void put(const Band &band, const std::vector<ReportObject> &objects, double top) {
        for (ReportObject o : objects) {
            o.rect.translate(0, top);
            for (qsizetype i = 0; i < o.lines.size(); ++i) {
                if (!o.lines.at(i).contains(QLatin1Char('[')))
                    continue;
                QString &line = o.lines[i];
                line.replace(QLatin1String("[DATE]"),
                             m_now.date().toString(QStringLiteral("dd/MM/yyyy")));
                line.replace(QLatin1String("[TIME]"),
                             m_now.time().toString(QStringLiteral("hh:mm:ss")));
            }
            m_out.pages.back().objects.push_back({band.name, std::move(o)});
        }
    }

    double room() const { return m_height - m_y; }

    void place(const Band &band) {
        // Without the m_y > 0 test, a band taller than a page would leave an empty page before it.
        // A band that can start splitting here stays, to use up the rest of the page.
        if (band.height > room() && m_y > 0 && !(band.allowSplit && canSplitHere(band)))
            newPage();
        // The fit is tested again, as newPage may have changed the room. A tall band that can't be
        // divided is put whole and runs past the bottom.
        if (band.height <= room() || !band.allowSplit || splitMemoIndex(band) < 0) {
            put(band, band.objects, m_y);
            m_y += band.height;
            return;
        }
        split(band);
    }

    bool canSplitHere(const Band &band) const {
        const int i = splitMemoIndex(band);
        if (i < 0)
            return false;
        const ReportObject &memo = band.objects[i];
        return memo.rect.top() + lineStep(memo) <= room();
    }

    // Lays a tall band out over as many pages as its largest memo needs, whole lines per page.
    void split(const Band &band) {
        const int mi = splitMemoIndex(band);
        const ReportObject &memo = band.objects[mi];
        const double step = lineStep(memo);
        const double extra = band.height - memo.rect.height(); // what the band has beyond the memo
        const QStringList &all = memo.lines;
        qsizetype from = 0; // first line not placed yet
        bool first = true;
        while (true) {
            const qsizetype left = all.size() - from;
            const double restHeight = left * step;
            // The closing piece needs room for the extra too. When only the lines fit, they are
            // all placed below, and the next pass, with left at 0, adds an empty memo and moves
            // the cursor past the extra.
            if (memo.rect.top() + restHeight + std::max(0.0, extra) <= room() || left == 0) {
                // Only the first piece carries the band's other objects; later ones hold the memo
                // alone.
                std::vector<ReportObject> piece =
                    first ? band.objects : std::vector<ReportObject>{memo};
                ReportObject &pm = first ? piece[mi] : piece[0];
                pm.lines = all.mid(from);
                pm.rect.setHeight(restHeight);
                put(band, piece, m_y);
                m_y += memo.rect.top() + restHeight + std::max(0.0, extra);
                return;
            }
            // With 100 units of room, a memo top of 4 and a step of 16, 96 / 16 gives 6 lines. The
            // tiny addition keeps a quotient rounded to just under a whole number from losing a
            // line.
            int n = int(std::floor((room() - memo.rect.top()) / step + 1e-9));
            // Each pass places a line or moves to a fresh page, where one line is forced, so the
            // loop ends.
            if (n <= 0) {
                if (m_y > 0) {
                    newPage();
                    continue;
                }
                n = 1; // a line taller than a page: print it anyway
            }
            n = int(std::min<qsizetype>(n, left));
            std::vector<ReportObject> piece =
                first ? band.objects : std::vector<ReportObject>{memo};
            ReportObject &pm = first ? piece[mi] : piece[0];
            pm.lines = all.mid(from, n);
            pm.rect.setHeight(n * step);
            put(band, piece, m_y);
            from += n;
            first = false;
            newPage();
        }
    }

    const ReportPage &m_page;
    QDateTime m_now;
    PreparedReport &m_out;
    double m_height;
    double m_y = 0;
};

} // namespace

PreparedReport Report::prepare(const QDateTime &now) const {
    PreparedReport out;
    out.name = name;
    for (const ReportPage &p : pages)
        Layout(p, now, out).run();
    return out;
}

} // namespace report
