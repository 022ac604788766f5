// Flow and table layout: lines filled left to right, aligned, bottom-aligned
// and justified; runs of boxes sized as tables from trial layouts of their
// cells; the box narrowed beside floating tables and pictures. Widths are
// handed out arithmetically, in the amounts and order of one pixel per
// column and round.
#include "html/HtmlDocument.h"

#include "html/HtmlImage.h"
#include "html/HtmlRendererBase.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {

bool IsBlankRun(const CHtmlElement* e)
{
    return e->m_kind == HTML_ELEMENT_TEXT && e->m_text && e->m_text[0] == ' ' && e->m_text[1] == 0;
}

bool IsBox(CHtmlElement* const* list, int count, int i)
{
    return i >= 0 && i < count && list[i]->m_kind == HTML_ELEMENT_BOX;
}

bool IsBreak(CHtmlElement* const* list, int count, int i)
{
    return i >= 0 && i < count && list[i]->m_kind == HTML_ELEMENT_BREAK;
}

// A break directly followed by a box: a table frame.
bool IsFrame(CHtmlElement* const* list, int count, int i)
{
    return IsBreak(list, count, i) && IsBox(list, count, i + 1);
}

long long Clamp(long long v)
{
    return v > INT_MAX / 2 ? INT_MAX / 2 : v < INT_MIN / 2 ? INT_MIN / 2 : v;
}

// Extents of a laid-out list.
struct Extent {
    int maxRight = INT_MIN;
    int minX = INT_MAX;
    int maxBottom = 0;
};

// Right edges of the children that are not single-blank runs.
int MaxRight(CHtmlElement* const* list, int count)
{
    int r = 0;
    for (int i = 0; i < count; ++i)
        if (!IsBlankRun(list[i]))
            r = std::max(r, (int)Clamp((long long)list[i]->m_x + list[i]->m_width));
    return r;
}

// Largest right edge less smallest x of the children that are not breaks (a
// frame counts); with noBlanks single-blank runs are left out too.
int Span(CHtmlElement* const* list, int count, bool noBlanks)
{
    long long right = LLONG_MIN, left = LLONG_MAX;
    for (int i = 0; i < count; ++i) {
        const CHtmlElement* e = list[i];
        if (e->m_kind == HTML_ELEMENT_BREAK && !IsFrame(list, count, i))
            continue;
        if (noBlanks && IsBlankRun(e))
            continue;
        right = std::max(right, (long long)e->m_x + e->m_width);
        left = std::min(left, (long long)e->m_x);
    }
    return right == LLONG_MIN ? 0 : (int)Clamp(right - left);
}

int MaxBottom(CHtmlElement* const* list, int count)
{
    int b = 0;
    for (int i = 0; i < count; ++i)
        b = std::max(b, (int)Clamp((long long)list[i]->m_y + list[i]->m_height));
    return b;
}

// Gives amount pixels to the columns of order in rounds of one pixel each,
// in order: every one gets amount / n, the first amount % n one more.
void Distribute(std::vector<int*>& order, long long amount, std::vector<int*>* also = nullptr)
{
    if (order.empty() || amount <= 0)
        return;
    const long long n = (long long)order.size();
    const long long each = amount / n, rest = amount % n;
    for (long long i = 0; i < n; ++i) {
        const int add = (int)(each + (i < rest ? 1 : 0));
        *order[(size_t)i] = (int)Clamp((long long)*order[(size_t)i] + add);
        if (also)
            *(*also)[(size_t)i] = (int)Clamp((long long)*(*also)[(size_t)i] + add);
    }
}

struct Table {
    std::vector<int> width, minimum, preferred, fixed, carry;
    std::vector<int> height, rowFixed;
    bool open = false;
    int columns = 0;
    int rows = 0;
    int frame = -1;
    int tableWidth = 0;
    int spanOffset = 0;
    long long skip = 0;
    int row = -1;
    int padding = 0, spacing = 0, border = 0;

    void GrowColumns(long long n)
    {
        if (n > (long long)width.size()) {
            width.resize((size_t)n, 0);
            minimum.resize((size_t)n, 0);
            preferred.resize((size_t)n, 0);
            fixed.resize((size_t)n, 0);
            carry.resize((size_t)n, 0);
            columns = (int)n;
        }
    }
    void GrowRows(long long n)
    {
        if (n > (long long)height.size()) {
            height.resize((size_t)n, 0);
            rowFixed.resize((size_t)n, 0);
            rows = (int)n;
        }
    }
    // The cell's effective column from its parsed one: columns still
    // covered from rows above are passed, each giving up one row; with
    // offset, each adds its width + 2 * padding + spacing to it.
    long long Skip(long long col, long long& skipped, long long* offset = nullptr, long long p = 0, long long s = 0)
    {
        while (col < columns && carry[(size_t)col] > 0) {
            --carry[(size_t)col];
            if (offset)
                *offset += width[(size_t)col] + 2 * p + s;
            ++skipped;
            ++col;
        }
        return col;
    }
    void Cover(long long col, int span, int rowSpan)
    {
        if (rowSpan > 1)
            for (long long c = col; c < col + span && c < columns; ++c)
                carry[(size_t)c] = rowSpan - 1;
    }
    // At a row's end the columns after the last one visited give up a row.
    void EndRow(long long last)
    {
        for (long long c = last + 1; c < columns; ++c)
            if (carry[(size_t)c] > 0)
                --carry[(size_t)c];
    }
    long long ColumnsWidth() const
    {
        long long total = spacing + 2LL * border;
        for (int c = 0; c < columns; ++c)
            total += width[(size_t)c] + 2LL * padding + spacing;
        return total;
    }
};

struct Float {
    int left;
    int right;
    int bottom;
    bool released;
};

// The rows of the table that starts with the box at first: cells in order,
// rows ended by one break each.
std::vector<std::vector<int>> TableRows(CHtmlElement* const* list, int count, int first)
{
    std::vector<std::vector<int>> rows(1);
    for (int i = first; i < count; ++i) {
        rows.back().push_back(i);
        const CHtmlElement* cell = list[i];
        if (i + 1 >= count)
            break;
        if (IsBox(list, count, i + 1) && list[i + 1]->m_column == (long long)cell->m_column + cell->m_colSpan)
            continue;
        if (IsBreak(list, count, i + 1) && IsBox(list, count, i + 2) && list[i + 2]->m_column == 0 &&
            list[i + 2]->m_row == cell->m_row + 1) {
            rows.emplace_back();
            ++i;
            continue;
        }
        break;
    }
    return rows;
}

} // namespace

void CHtmlDocument::Layout(RECT* rect)
{
    RECT box = *rect;
    box.right -= 2;
    ResetLayout();
    FlowLayout(box, m_elements, m_elementCount);
    long long width = 0, height = 0;
    for (int i = 0; i < m_elementCount; ++i) {
        const CHtmlElement* e = m_elements[i];
        if (IsBlankRun(e))
            continue;
        width = std::max(width, (long long)e->m_x + e->m_width);
        height = std::max(height, (long long)e->m_y + e->m_height);
    }
    ResetLayout();
    rect->right = (LONG)Clamp(width);
    rect->bottom = (LONG)Clamp(height);
}

namespace {
void ResetElements(CHtmlRendererBase* host, CHtmlElement* const* list, int count)
{
    for (int i = 0; i < count; ++i) {
        CHtmlElement* e = list[i];
        if (e->m_table) {
            CHtmlElementTable& t = *e->m_table;
            t.m_columnWidthCache = t.m_minWidthCache = t.m_preferredWidthCache = t.m_cacheKey = -1;
        }
        if (host && e->m_controlId != -1)
            host->MoveControl(e->m_control, e->m_x, e->m_y);
        ResetElements(host, e->m_children, e->m_childCount);
    }
}
} // namespace

void CHtmlDocument::ResetLayout()
{
    ResetElements(m_host, m_elements, m_elementCount);
}

void CHtmlDocument::FlowLayout(RECT box, CHtmlElement** list, int count)
{
    long long x = box.left, y = box.top;
    int lineStart = 0;
    Table table;
    int lastTableWidth = 0;
    int endedFrame = -1;
    std::vector<Float> floats;

    // Lays out the children of a cell in a trial box.
    auto layoutCell = [&](CHtmlElement* cell, RECT trial) {
        ++m_cellLayouts;
        FlowLayout(trial, cell->m_children, cell->m_childCount);
    };

    auto startTable = [&](int first) {
        table = Table();
        table.frame = first > 0 ? first - 1 : -1;
        const CHtmlElement* head = list[first];
        table.padding = head->m_padding;
        table.spacing = head->Table().m_spacing;
        table.border = head->m_border;
        const std::vector<std::vector<int>> rows = TableRows(list, count, first);

        // Column widths: pass 0 one-column cells, pass 1 wider ones.
        for (int pass = 0; pass < 2; ++pass) {
            std::fill(table.carry.begin(), table.carry.end(), 0);
            for (const std::vector<int>& row : rows) {
                long long skip = 0, last = -1;
                for (int index : row) {
                    CHtmlElement* cell = list[index];
                    const long long col = table.Skip((long long)cell->m_column + skip, skip);
                    const int span = cell->m_colSpan > 0 ? cell->m_colSpan : 1;
                    if (col + span > 1 << 20)
                        continue;
                    table.GrowColumns(col + span);
                    table.Cover(col, span, cell->m_rowSpan);
                    last = col + span - 1;
                    const size_t c0 = (size_t)col;
                    if (span == 1 && cell->Table().m_columnWidthCache != -1) {
                        table.width[c0] = std::max(table.width[c0], cell->Table().m_columnWidthCache);
                        table.minimum[c0] = std::max(table.minimum[c0], cell->Table().m_minWidthCache);
                        table.preferred[c0] = std::max(table.preferred[c0], cell->Table().m_preferredWidthCache);
                        if (cell->m_requestedWidth)
                            table.fixed[c0] = 1;
                    } else if (pass == 0 && span == 1) {
                        layoutCell(cell, RECT{0, 0, 0, 0});
                        const int right = MaxRight(cell->m_children, cell->m_childCount);
                        table.width[c0] = std::max(table.width[c0], right);
                        table.minimum[c0] = std::max(table.minimum[c0], right);
                        if (cell->m_requestedWidth) {
                            table.width[c0] = std::max(table.width[c0], (int)cell->m_requestedWidth);
                            table.preferred[c0] = table.width[c0];
                            table.fixed[c0] = 1;
                        } else if (box.right == 0) {
                            table.preferred[c0] = std::max(table.preferred[c0], table.width[c0]);
                        } else {
                            layoutCell(cell, RECT{0, 0, 2000, box.bottom});
                            table.preferred[c0] =
                                std::max(table.preferred[c0], Span(cell->m_children, cell->m_childCount, true));
                        }
                    } else if (pass == 1 && span > 1) {
                        layoutCell(cell, RECT{0, 0, 0, 0});
                        long long need = Span(cell->m_children, cell->m_childCount, false);
                        if (cell->m_requestedWidth)
                            need = std::max(need, (long long)cell->m_requestedWidth);
                        const long long p = cell->m_padding, s = cell->Table().m_spacing;
                        long long have = -(s + 2 * p);
                        for (long long c = col; c < col + span; ++c)
                            have += table.width[(size_t)c] + 2 * p + s;
                        if (have < need) {
                            std::vector<int*> grow, pref;
                            for (long long c = col; c < col + span; ++c)
                                if (table.width[(size_t)c] != 0 && !table.fixed[(size_t)c]) {
                                    grow.push_back(&table.width[(size_t)c]);
                                    pref.push_back(&table.preferred[(size_t)c]);
                                }
                            if (grow.empty()) {
                                // One pixel to each open column; they then take the rest.
                                for (long long c = col; c < col + span && have < need; ++c) {
                                    const size_t k = (size_t)c;
                                    if (table.fixed[k])
                                        continue;
                                    ++table.width[k];
                                    ++table.preferred[k];
                                    table.minimum[k] = table.width[k];
                                    grow.push_back(&table.width[k]);
                                    pref.push_back(&table.preferred[k]);
                                    ++have;
                                }
                            }
                            Distribute(grow, need - have, &pref);
                        }
                    }
                    if (pass == 1 && box.right != 0 && cell->Table().m_columnWidthCache == -1) {
                        const size_t lastColumn = (size_t)(col + span - 1);
                        CHtmlElementTable& cache = cell->MutableTable();
                        cache.m_columnWidthCache = table.width[lastColumn];
                        cache.m_minWidthCache = table.minimum[lastColumn];
                        cache.m_preferredWidthCache = table.preferred[lastColumn];
                        cache.m_cacheKey = box.right;
                    }
                }
                table.EndRow(last);
            }
        }
        std::fill(table.carry.begin(), table.carry.end(), 0);

        // Table width.
        long long target = head->m_tableWidth;
        if (target < 0)
            target = box.right == 0 ? 0 : (long long)box.right * -target / 100;
        if (target == 0)
            target = box.right;
        if (target != 0) {
            long long total = table.ColumnsWidth();
            if (total < target) {
                // Open columns grow towards their preferred widths, one pixel a round.
                std::vector<int> deficit;
                for (int c = 0; c < table.columns; ++c)
                    if (!table.fixed[(size_t)c] && table.width[(size_t)c] < table.preferred[(size_t)c])
                        deficit.push_back(table.preferred[(size_t)c] - table.width[(size_t)c]);
                long long need = target - total;
                long long sum = 0;
                for (int d : deficit)
                    sum += d;
                if (!deficit.empty()) {
                    long long rounds; // full rounds every column still short takes
                    long long extra = 0;
                    if (sum <= need) {
                        rounds = LLONG_MAX;
                    } else {
                        std::vector<int> sorted = deficit;
                        std::sort(sorted.begin(), sorted.end());
                        long long used = 0, lo = 0;
                        size_t i = 0;
                        rounds = 0;
                        // Largest r with sum(min(d, r)) <= need.
                        while (true) {
                            while (i < sorted.size() && sorted[i] <= lo) {
                                ++i;
                            }
                            const long long open = (long long)(sorted.size() - i);
                            const long long next = i < sorted.size() ? sorted[i] : lo;
                            if (open == 0 || used + (next - lo) * open > need) {
                                const long long more = open ? (need - used) / open : 0;
                                rounds = lo + more;
                                used += more * open;
                                extra = need - used;
                                break;
                            }
                            used += (next - lo) * open;
                            lo = next;
                        }
                    }
                    for (int c = 0; c < table.columns; ++c) {
                        const size_t k = (size_t)c;
                        if (table.fixed[k] || table.width[k] >= table.preferred[k])
                            continue;
                        const long long d = table.preferred[k] - table.width[k];
                        long long add = std::min(d, rounds);
                        if (d > rounds && extra > 0) {
                            ++add;
                            --extra;
                        }
                        table.width[k] = (int)(table.width[k] + add);
                        total += add;
                    }
                }
                if (total < target && head->m_tableWidth != 0) {
                    std::vector<int*> open;
                    for (int c = 0; c < table.columns; ++c)
                        if (!table.fixed[(size_t)c])
                            open.push_back(&table.width[(size_t)c]);
                    if (!open.empty()) {
                        Distribute(open, target - total);
                        total = target;
                    }
                }
            }
            if (total > target) {
                // The widest fixed column gives up a pixel at a time, never
                // below 11 pixels or its minimum.
                std::vector<size_t> shrink;
                for (int c = 0; c < table.columns; ++c)
                    if (table.fixed[(size_t)c])
                        shrink.push_back((size_t)c);
                auto floorOf = [&](size_t c) { return std::max(11, table.minimum[c]); };
                auto cut = [&](long long level) {
                    long long sum = 0;
                    for (size_t c : shrink)
                        sum += std::max(0LL, (long long)table.width[c] - std::max(level, (long long)floorOf(c)));
                    return sum;
                };
                const long long excess = total - target;
                if (!shrink.empty()) {
                    if (cut(0) <= excess) {
                        for (size_t c : shrink)
                            if (table.width[c] > floorOf(c))
                                table.width[c] = table.preferred[c] = floorOf(c);
                    } else {
                        // Lowest level L with cut(L) >= excess; above it everything goes.
                        long long lo = 0, hi = 0;
                        for (size_t c : shrink)
                            hi = std::max(hi, (long long)table.width[c]);
                        while (lo < hi) {
                            const long long mid = (lo + hi + 1) / 2;
                            if (cut(mid) >= excess)
                                lo = mid;
                            else
                                hi = mid - 1;
                        }
                        const long long level = lo;
                        long long rest = excess - cut(level + 1);
                        for (size_t c : shrink) {
                            const long long top = std::max(level + 1, (long long)floorOf(c));
                            if (table.width[c] > top)
                                table.width[c] = table.preferred[c] = (int)top;
                        }
                        for (size_t c : shrink)
                            if (rest > 0 && table.width[c] == level + 1 && floorOf(c) <= level) {
                                table.width[c] = table.preferred[c] = (int)level;
                                --rest;
                            }
                    }
                }
            }
        }
        table.tableWidth = (int)Clamp(table.ColumnsWidth());
        lastTableWidth = table.tableWidth;

        // Row heights: pass 0 lays every cell out at its width, pass 1
        // spreads cells of several rows.
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t r = 0; r < rows.size(); ++r) {
                long long skip = 0, last = -1;
                for (int index : rows[r]) {
                    CHtmlElement* cell = list[index];
                    const long long col = table.Skip((long long)cell->m_column + skip, skip);
                    const int span = cell->m_colSpan > 0 ? cell->m_colSpan : 1;
                    if (col + span > table.columns)
                        continue;
                    table.Cover(col, span, cell->m_rowSpan);
                    last = col + span - 1;
                    const long long rowSpan = cell->m_rowSpan > 0 ? cell->m_rowSpan : 1;
                    table.GrowRows((long long)r + rowSpan);
                    const long long p = cell->m_padding, s = cell->Table().m_spacing;
                    if (pass == 0) {
                        long long content = table.width[(size_t)col];
                        for (long long c = col + 1; c < col + span; ++c)
                            content += table.width[(size_t)c] + 2 * p + s;
                        layoutCell(cell, RECT{0, 0, (LONG)Clamp(content), 0});
                        if (rowSpan == 1) {
                            int& h = table.height[r];
                            h = std::max(h, MaxBottom(cell->m_children, cell->m_childCount));
                            if (cell->Table().m_requestedHeight) {
                                h = std::max(h, cell->Table().m_requestedHeight);
                                table.rowFixed[r] = 1;
                            }
                        }
                    } else if (rowSpan > 1) {
                        std::vector<int*> spanned;
                        long long have = 0;
                        for (long long k = 0; k < rowSpan; ++k) {
                            spanned.push_back(&table.height[r + (size_t)k]);
                            have += table.height[r + (size_t)k] + (k ? 2 * p + s : 0);
                        }
                        const long long bottom = MaxBottom(cell->m_children, cell->m_childCount);
                        if (have < bottom)
                            Distribute(spanned, bottom - have);
                        if (cell->Table().m_requestedHeight) {
                            have = 0;
                            for (long long k = 0; k < rowSpan; ++k) {
                                have += table.height[r + (size_t)k];
                                table.rowFixed[r + (size_t)k] = 1;
                            }
                            if (have < cell->Table().m_requestedHeight)
                                Distribute(spanned, cell->Table().m_requestedHeight - have);
                        }
                    }
                }
                table.EndRow(last);
            }
            std::fill(table.carry.begin(), table.carry.end(), 0);
        }
        if (head->Table().m_tableHeight) {
            long long sum = 0;
            std::vector<int*> open;
            for (int r = 0; r < table.rows; ++r) {
                sum += table.height[(size_t)r];
                if (!table.rowFixed[(size_t)r])
                    open.push_back(&table.height[(size_t)r]);
            }
            if (sum < head->Table().m_tableHeight)
                Distribute(open, head->Table().m_tableHeight - sum);
        }

        if (table.frame >= 0) {
            CHtmlElement* frame = list[table.frame];
            frame->m_x = (int)Clamp(x);
            frame->m_y = (int)Clamp(y);
            frame->m_width = table.tableWidth;
            long long height = table.spacing + 2LL * table.border;
            for (int r = 0; r < table.rows; ++r)
                height += table.height[(size_t)r] + 2LL * table.padding + table.spacing;
            frame->m_height = (int)Clamp(height);
            frame->m_frameSides = HTML_FRAME_FULL;
            frame->m_frameLines = table.border;
            frame->m_frameColor = head->m_frameColor == -1 ? HTML_FRAME_RAISED : head->m_frameColor;
        }
        table.row = -1;
        table.open = true;
    };

    auto placeCell = [&](int k) {
        CHtmlElement* cell = list[k];
        const long long p = cell->m_padding, s = cell->Table().m_spacing;
        if (cell->m_column == 0) {
            ++table.row;
            y += cell->Table().m_spacing;
            if (table.row == 0)
                y += cell->m_border;
            x += cell->Table().m_spacing + cell->m_border;
            table.spanOffset = 0;
            table.skip = 0;
        }
        long long offset = table.spanOffset;
        const long long col = table.Skip((long long)cell->m_column + table.skip, table.skip, &offset, p, s);
        table.spanOffset = (int)Clamp(offset);
        const int span = cell->m_colSpan > 0 ? cell->m_colSpan : 1;
        const long long rowSpan = cell->m_rowSpan > 0 ? cell->m_rowSpan : 1;
        long long width = 2 * p * span + (span - 1) * s;
        for (long long c = col; c < col + span && c < table.columns; ++c)
            width += table.width[(size_t)c];
        table.Cover(col, span, (int)rowSpan);
        long long height = 2 * p;
        const long long row = table.row < 0 ? 0 : table.row;
        for (long long r = row; r < row + rowSpan && r < table.rows; ++r)
            height += table.height[(size_t)r] + (r > row ? 2 * p + s : 0);
        cell->m_x = (int)Clamp(x + table.spanOffset);
        cell->m_y = (int)Clamp(y);
        cell->m_width = (int)Clamp(width);
        cell->m_height = (int)Clamp(height);
        const long long content = MaxBottom(cell->m_children, cell->m_childCount);
        long long dy = 0;
        if (cell->m_valign == 1)
            dy = height - content - 2 * p;
        else if (cell->m_valign == 2)
            dy = (height - content - 2 * p) / 2;
        cell->OffsetChildren((int)Clamp(cell->m_x + p), (int)Clamp(cell->m_y + p + dy));
        if (IsBreak(list, count, k + 1))
            table.EndRow(col + span - 1);
    };

    auto moveRight = [](CHtmlElement* e, long long dx) {
        e->m_x = (int)Clamp(e->m_x + dx);
        if (e->m_kind == HTML_ELEMENT_BOX)
            e->OffsetChildren((int)dx, 0);
    };

    auto reviewFloats = [&](int k) {
        if (floats.empty())
            return;
        const bool ownLine = (k >= 1 && IsBox(list, count, k - 1) && list[k - 1]->m_float >= 0) ||
                             (k >= 2 && IsBox(list, count, k - 2) && list[k - 2]->m_float >= 0);
        if (ownLine)
            return;
        const bool clear = k < count && list[k]->m_kind == HTML_ELEMENT_BREAK && list[k]->m_clear;
        auto release = [&](Float& f) {
            f.released = true;
            box.left -= f.left;
            box.right += f.right;
        };
        for (size_t i = 0; i < floats.size(); ++i) {
            Float& f = floats[i];
            if (f.released)
                continue;
            if (!(y >= f.bottom || k == count || clear))
                continue;
            if (!clear) {
                bool keep = false;
                for (size_t j = 0; j < floats.size(); ++j)
                    if (j != i && !floats[j].released && (floats[j].left != 0) == (f.left != 0) &&
                        floats[j].bottom > y)
                        keep = true;
                if (keep)
                    continue;
            }
            release(f);
            if (clear && y < f.bottom)
                y = f.bottom;
        }
        bool remaining = false;
        for (const Float& f : floats)
            remaining |= !f.released;
        if (remaining && k < count && list[k]->m_kind == HTML_ELEMENT_TEXT && list[k]->m_text &&
            list[k]->m_text[0] != ' ' && list[k]->m_width > (long long)box.right - box.left) {
            for (Float& f : floats)
                if (!f.released) {
                    release(f);
                    y = std::max(y, (long long)f.bottom);
                }
        }
        floats.erase(std::remove_if(floats.begin(), floats.end(), [](const Float& f) { return f.released; }),
                     floats.end());
    };

    for (int k = 0; k <= count; ++k) {
        CHtmlElement* e = k < count ? list[k] : nullptr;
        if (e && e->m_kind == HTML_ELEMENT_IMAGE) {
            if (m_host)
                m_host->ShowParseProgress(1, e->m_image, m_imageCache.GetCount());
            e->LoadImage(&m_imageCache, m_imageWait);
        }
        if (e && e->m_kind == HTML_ELEMENT_BREAK && e->m_width != 0)
            e->m_width = 1;
        if (e && e->m_kind == HTML_ELEMENT_BOX && k < count - 1 && !table.open)
            startTable(k);
        if (e && e->m_kind == HTML_ELEMENT_BOX && k < count - 1)
            placeCell(k);

        const bool lineEnd = !e || e->m_kind == HTML_ELEMENT_BREAK ||
                             (!IsBlankRun(e) && box.right < x + e->m_width);
        if (lineEnd) {
            if (e && e->m_kind == HTML_ELEMENT_BREAK && e->m_height != 0 && !IsBox(list, count, k + 1))
                e->m_width = box.right - box.left;
            const bool close =
                !e || e->m_kind == HTML_ELEMENT_BREAK || (e->m_kind != HTML_ELEMENT_BOX && !e->m_keepTogether);
            if (close) {
                long long lineHeight = 0, lineWidth = 0;
                for (int i = lineStart; i < k; ++i) {
                    const CHtmlElement* m = list[i];
                    const bool multiRow = m->m_kind == HTML_ELEMENT_BOX && m->m_rowSpan > 1;
                    if (m->m_kind == HTML_ELEMENT_TEXT || m->m_kind == HTML_ELEMENT_IMAGE ||
                        m->m_kind == HTML_ELEMENT_BOX)
                        lineHeight = std::max(lineHeight, multiRow ? 2LL * m->m_padding : (long long)m->m_height);
                    if (m->m_align != 0 && !multiRow)
                        lineWidth += m->m_width;
                }
                if (k >= 1 && IsBox(list, count, k - 1))
                    lineWidth = lastTableWidth;
                else if (k >= 1 && IsBlankRun(list[k - 1]))
                    lineWidth -= list[k - 1]->m_width;
                const long long room = (long long)box.right - box.left;
                long long offset = 0;
                if (lineStart < count && list[lineStart]->m_align == 2)
                    offset = std::max(0LL, (room - lineWidth) / 2);
                else if (lineStart < count && list[lineStart]->m_align == 1)
                    offset = room - lineWidth;
                const bool nextIsBox = IsBox(list, count, k + 1);
                for (int i = lineStart; i <= k && i < count; ++i) {
                    CHtmlElement* m = list[i];
                    const bool frame = IsFrame(list, count, i);
                    if (!nextIsBox && m->m_kind != HTML_ELEMENT_BOX && !frame)
                        m->m_y = (int)Clamp(m->m_y + lineHeight - m->m_height);
                    if (offset && ((m->m_width < box.right && m->m_kind != HTML_ELEMENT_BREAK) || frame))
                        moveRight(m, offset);
                }
                if (box.right != 0 && e && e->m_kind != HTML_ELEMENT_BREAK && lineStart < count &&
                    list[lineStart]->m_align == 3 && k - lineStart > 2 && count - lineStart > 2 &&
                    lineWidth < room) {
                    std::vector<int> movers;
                    for (int j = lineStart + 2; j < k; ++j)
                        if (!IsBlankRun(list[j]))
                            movers.push_back(j);
                    if (!movers.empty()) {
                        const long long need = room - lineWidth;
                        const long long n = (long long)movers.size();
                        long long shift = 0;
                        size_t next = 0;
                        for (int i = lineStart + 2; i <= k; ++i) {
                            while (next < movers.size() && movers[next] <= i) {
                                shift += need / n + ((long long)next < need % n ? 1 : 0);
                                ++next;
                            }
                            if (shift)
                                moveRight(list[i], shift);
                        }
                    }
                }
                lineStart = k;
                if (e && e->m_kind == HTML_ELEMENT_BREAK) {
                    e->m_x = 0;
                    long long by = y + lineHeight;
                    if (k + 1 < count && list[k + 1]->m_kind == HTML_ELEMENT_TEXT)
                        by -= list[k + 1]->m_height / 2;
                    e->m_y = (int)Clamp(by);
                }
                y = Clamp(y + lineHeight);
                reviewFloats(k);
                x = box.left;
            }
        }
        if (!e)
            break;
        if (e->m_kind != HTML_ELEMENT_BREAK) {
            e->m_x = (int)Clamp(x + table.spanOffset);
            e->m_y = (int)Clamp(y);
            x = Clamp(x + e->m_width + (e->m_kind == HTML_ELEMENT_BOX ? e->Table().m_spacing : 0));
        }
        if (e->m_kind == HTML_ELEMENT_BREAK && IsBox(list, count, k - 1) && !table.open && endedFrame >= 0)
            y = (long long)list[endedFrame]->m_y + list[endedFrame]->m_height;
        if (e->m_kind == HTML_ELEMENT_BOX && k < count - 1 && table.open) {
            const CHtmlElement* next = list[k + 1];
            const bool goesOn =
                (next->m_kind == HTML_ELEMENT_BOX && next->m_column == (long long)e->m_column + e->m_colSpan) ||
                (next->m_kind == HTML_ELEMENT_BREAK && IsBox(list, count, k + 2) && list[k + 2]->m_column == 0 &&
                 list[k + 2]->m_row == e->m_row + 1);
            if (!goesOn) {
                endedFrame = table.frame;
                table = Table();
                y = Clamp(y + e->Table().m_spacing + e->m_border);
            }
        }
        if (k > 2 && IsBreak(list, count, k) && IsBreak(list, count, k - 1) && IsBox(list, count, k - 2) &&
            list[k - 2]->m_float >= 0) {
            int frame = k - 2;
            while (frame >= 0 && !(IsBreak(list, count, frame) && !IsBox(list, count, frame - 1)))
                --frame;
            if (frame >= 0) {
                const CHtmlElement* f = list[frame];
                y = f->m_y;
                Float entry{0, 0, (int)Clamp((long long)f->m_y + f->m_height), false};
                if (list[k - 2]->m_float == 0) {
                    entry.left = f->m_width;
                    box.left = (LONG)Clamp((long long)box.left + f->m_width);
                } else {
                    entry.right = f->m_width;
                    box.right = (LONG)Clamp((long long)box.right - f->m_width);
                }
                floats.push_back(entry);
                x = box.left;
            }
        }
    }
}
