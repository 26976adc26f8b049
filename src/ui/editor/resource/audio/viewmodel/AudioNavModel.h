#pragma once
// Side navigation of the Audio tab: the five branch headers and, below the unfolded ones, their
// folders, as rows the audio panel view model hands over whole. GUI thread only.
#include <QAbstractListModel>

#include <cstdint>
#include <string>
#include <vector>

namespace kx::audio {

struct AudioNavRow {
    std::string nodeId; // a branch id or a folder id
    std::string title;
    std::string iconName; // "" hides the icon
    std::int32_t depth = 0; // 0 for a branch header, 1 for a folder
    std::int32_t branch = 0; // AudioBranch
    bool expandable = false;
    bool expanded = false;
    bool selected = false;
    bool custom = false; // a folder of the user's own audio library
};

class AudioNavModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NodeIdRole = Qt::UserRole + 1,
        TitleRole,
        DepthRole,
        BranchRole,
        ExpandableRole,
        ExpandedRole,
        SelectedRole,
        IconNameRole,
        CustomRole,
    };

    explicit AudioNavModel(QObject* parent = nullptr);
    ~AudioNavModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(std::vector<AudioNavRow> rows);
    const std::vector<AudioNavRow>& rows() const { return m_rows; }

private:
    std::vector<AudioNavRow> m_rows;
};

} // namespace kx::audio
