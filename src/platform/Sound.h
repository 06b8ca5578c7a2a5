// Playing a WAV file by name.
#pragma once

#include <QString>

#include <memory>

class QSoundEffect;

namespace platform {

class Sound
{
public:
    virtual ~Sound() = default;
    /// Starts playing and returns at once; silent when the file cannot be played.
    virtual void play(const QString &wavPath) = 0;
};

class QtSound final : public Sound
{
public:
    QtSound();
    ~QtSound() override;
    void play(const QString &wavPath) override;

private:
    std::unique_ptr<QSoundEffect> m_effect;
};

} // namespace platform
