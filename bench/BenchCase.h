// SPDX-License-Identifier: Apache-2.0
// One measured operation of the library and the floor it is compared with.
// A case is registered in up to three forms, each with the switch file
// absent and present:
//   NAME/sign:S        the library's operation
//   NAME/floor/sign:S  the floor as chosen for this operation (parts below)
//   NAME/full/sign:S   everything the operation cannot avoid: its bare work,
//                      the same ISP calls made straight, and the switch-file
//                      checks of the reports it must make
// The ISP calls and the report count come from one probed call of the
// operation, so the floors follow the library as it is.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include "BenchWorld.h"

namespace bench {

// Which pieces make up a case's floor.
struct FloorParts {
    bool bBare;     // the case's bare() work: parsing, printing, file moves
    bool bIsp;      // the probed ISP calls, straight to ia_ioctrl_v2
    bool bReports;  // the probed number of switch-file checks
};

class CostCase {
public:
    virtual ~CostCase() = default;
    // Fresh state for one benchmark run; the switch file is already set.
    virtual void setUp() {}
    virtual void tearDown() {}
    // Outside the timing, before each operation (first-run init removes files).
    virtual bool needsPrepare() const { return false; }
    virtual void prepare() {}
    virtual void op() = 0;
    // Unavoidable work besides ISP calls and reports; none by default.
    virtual bool hasBare() const { return false; }
    virtual void bare() {}

    const Probe& probed() const { return m_stProbe; }
    void setProbe(const Probe& p_stProbe) { m_stProbe = p_stProbe; }

private:
    Probe m_stProbe;
};

typedef std::function<std::unique_ptr<CostCase>()> CaseFactory;

// Registers NAME (and its floors) with the switch file absent and present.
// A zero-length floor (no parts) registers the operation alone.
void registerCase(const std::string& p_strName, const FloorParts& p_stFloor, const CaseFactory& p_fnFactory);

}  // namespace bench
