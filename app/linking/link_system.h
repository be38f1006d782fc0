#pragma once

// What the linking asks of the system: Samba for opening this computer, GVfs or CIFS mounts of the others'
// shares, the probes. Filled in with the linking's system side.
class LinkSystem {
 public:
  virtual ~LinkSystem() = default;
};
