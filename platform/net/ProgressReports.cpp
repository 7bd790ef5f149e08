/*
 * Thins a transfer's running byte counts down to the reports worth sending. received() and sent()
 * judge each count as it comes, and lastReceived() and lastSent() make up at the end for one the
 * interval held back. What was last reported, and when, changes only as a report is returned.
 */
#include "ProgressReports.h"

namespace platform {

std::optional<Progress> ProgressReports::received(Clock::time_point now, std::int64_t downloaded, std::int64_t total)
{
    downloadTotal_ = total;
    Progress received { downloaded, total };
    // 100 of 100 goes out even 5 ms after the last report, while 50 of 100 waits.
    if (received.fraction() > reportedFraction_ && (due(now) || received.fraction() >= 1.0))
        return reportReceived(now, received);
    return std::nullopt;
}

std::optional<Progress> ProgressReports::lastReceived(Clock::time_point now, std::int64_t held)
{
    if (downloadTotal_ <= 0 || reportedFraction_ >= 1.0)
        return std::nullopt;
    Progress received { held, downloadTotal_ };
    if (received.fraction() > reportedFraction_)
        return reportReceived(now, received);
    return std::nullopt;
}

std::optional<Progress> ProgressReports::sent(Clock::time_point now, std::int64_t sent, std::int64_t total)
{
    // reportedSent_ starts at -1, so an empty body still gets one report, 0 of 0.
    if (sent > reportedSent_ && (due(now) || sent >= total))
        return reportSent(now, { sent, total });
    return std::nullopt;
}

std::optional<Progress> ProgressReports::lastSent(Clock::time_point now, std::int64_t sent, std::int64_t total)
{
    if (sent > reportedSent_)
        return reportSent(now, { sent, total });
    return std::nullopt;
}

Progress ProgressReports::reportReceived(Clock::time_point now, Progress received)
{
    reportedFraction_ = received.fraction();
    lastReport_ = now;
    return received;
}

Progress ProgressReports::reportSent(Clock::time_point now, Progress sent)
{
    reportedSent_ = sent.done;
    lastReport_ = now;
    return sent;
}

}
