// WAV playback through QSoundEffect.
#include "platform/Sound.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace platform {

QtSound::QtSound() = default;
QtSound::~QtSound() = default;

void QtSound::play(const QString &wavPath)
{
    if (!QFileInfo(wavPath).isFile())
        return;
    if (!m_effect)
        m_effect = std::make_unique<QSoundEffect>();
    const QUrl source = QUrl::fromLocalFile(wavPath);
    if (m_effect->source() != source)
        m_effect->setSource(source);
    else
        m_effect->stop();
    m_effect->play(); // plays once it is loaded; a file it cannot decode stays silent
}

} // namespace platform
