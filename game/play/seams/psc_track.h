// Stands in for the hint particle track of the board effects until the hints
// issue lands (then this header goes): the completed effect updates it.
#pragma once

class PSCTrack {
 public:
  void Update(float /*seconds*/) {}
};
