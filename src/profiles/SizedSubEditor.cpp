#include "profiles/SizedSubEditor.h"

#include "profiles/EditorHelpers.h"
#include "profiles/ProfileSpinEdit.h"

#include <QComboBox>

using namespace editors;

void CSizedSubEditor::OnResolutionChange()
{
    if (m_updating)
        return;
    m_updating = true;
    int width = 352;
    int height = 288;
    FrameSizeAt(m_frameSizes, m_resolution->currentIndex(), width, height);
    m_width->SetValue(width);
    m_height->SetValue(height);
    m_updating = false;
    Apply();
}

void CSizedSubEditor::OnSizeEdit()
{
    if (m_updating)
        return;
    m_updating = true;
    m_resolution->setCurrentIndex(MatchResolution(m_frameSizes, 1, m_width->GetValue(), m_height->GetValue()));
    m_updating = false;
}

void CSizedSubEditor::RoundSize(CProfileSpinEdit* edit)
{
    if (m_updating)
        return;
    const int rounded = RoundFrameSide(edit->GetValue(), 8);
    if (rounded != edit->GetValue()) {
        m_updating = true;
        edit->SetValue(rounded);
        m_updating = false;
    }
    Apply();
}

void CSizedSubEditor::OnWidthKillFocus() { RoundSize(m_width); }

void CSizedSubEditor::OnHeightKillFocus() { RoundSize(m_height); }
