#pragma once

#include "platform/ui/Peer.h"

#include <memory>

namespace ui {

// A group of web views that share one web-content process (and so may script
// each other's windows). Identity is all it has: views whose configurations
// hold the same pool share it. The backend keeps its own context object for
// the pool in the peer slot, made when it first meets the pool.
//
// Owned by shared_ptr; main queue only.
class WebProcessPool {
public:
    WebProcessPool() = default;
    WebProcessPool(const WebProcessPool&) = delete;
    WebProcessPool& operator=(const WebProcessPool&) = delete;

    Peer* peer() const { return peer_.get(); }
    void setPeer(std::unique_ptr<Peer> peer) { peer_ = std::move(peer); }

private:
    std::unique_ptr<Peer> peer_;
};

}
