# The data model a client sees is the one the SCL declares, with a device
# made here from a table of SCL fragments and served by the simulated main
# board:
# - data sets naming the standard attributes of IEC 61850-7-3 (origin,
#   ctlNum, instMag, range, subMag, pulseConfig) are built, and the report
#   control block of each is listed and reads;
# - a report control block whose data set names an attribute outside the
#   server's types is not offered (neither in GetNameList nor to a read) and
#   the board's summary names it with the member;
# - a data object of a CDC without MMS types (VSD) and an HST without the
#   attribute that gives its array length are left out and named, and their
#   nodes keep their other data objects;
# - a DOType repeated with the same content is taken once, and a DA of bType
#   Struct without a type is left out and named, not the whole file.
import os
import signal
import subprocess

IED, LD = "STD1", "LD0"
DOMAIN = IED + LD

# Per standard attribute: the logical node, the data object, the FCDA's
# daName and fc.
STANDARD = [
    ("origin", "CSWI1", "Pos", "origin", "ST"),
    ("ctlNum", "CSWI1", "Pos", "ctlNum", "ST"),
    ("instMag", "MMXU1", "TotW", "instMag", "MX"),
    ("range", "MMXU1", "TotW", "range", "MX"),
    ("subMag", "MMXU1", "TotW", "subMag", "SV"),
    ("pulseConfig", "CSWI1", "Pos", "pulseConfig", "CF"),
]

# What the board must leave out and name, and what must stay served.
LEFT_OUT = [
    ("left out: report control block %s/LLN0$RP$urcbBad: its data set DS_Bad names %s/GGIO1$ST$Ind$vendorX "
     "(FCDA at line " % (DOMAIN, DOMAIN), "GGIO1$ST$Ind$stVal"),
    ("left out: data object %s/TCTR1.NamAccRtg: DOType T_VSD: it is of CDC VSD" % DOMAIN, "TCTR1$MX$Amp$instMag$f"),
    ("left out: data object %s/MHAI1.HstA: DOType T_HST: its CDC HST takes its array length from the DA hstCnt"
     % DOMAIN, "MHAI1$ST$Beh$stVal"),
    ("left out: attribute extra of DOType T_SPS_X: of bType Struct without a type", "GGIO1$ST$Ind2$stVal"),
]
NOTES = ["DOType T_ENS is defined twice with the same content: taken once",
         "): vendorX is not an attribute of SPS_ST (ReportControl at line "]

ENS = '''<DOType id="T_ENS" cdc="ENS"><DA name="stVal" bType="Enum" type="E_Beh" fc="ST" dchg="true"/>
      <DA name="q" bType="Quality" fc="ST" qchg="true"/><DA name="t" bType="Timestamp" fc="ST"/></DOType>'''

TEMPLATES = '''
    <LNodeType id="T_LLN0" lnClass="LLN0"><DO name="Beh" type="T_ENS"/></LNodeType>
    <LNodeType id="T_CSWI" lnClass="CSWI"><DO name="Beh" type="T_ENS"/><DO name="Pos" type="T_SPC"/></LNodeType>
    <LNodeType id="T_MMXU" lnClass="MMXU"><DO name="Beh" type="T_ENS"/><DO name="TotW" type="T_MV"/></LNodeType>
    <LNodeType id="T_GGIO" lnClass="GGIO"><DO name="Beh" type="T_ENS"/><DO name="Ind" type="T_SPS_V"/>
      <DO name="Ind2" type="T_SPS_X"/></LNodeType>
    <LNodeType id="T_TCTR" lnClass="TCTR"><DO name="Beh" type="T_ENS"/><DO name="Amp" type="T_SAV"/>
      <DO name="NamAccRtg" type="T_VSD"/></LNodeType>
    <LNodeType id="T_MHAI" lnClass="MHAI"><DO name="Beh" type="T_ENS"/><DO name="HstA" type="T_HST"/></LNodeType>
    %(ens)s
    %(ens)s
    <DOType id="T_SPC" cdc="SPC">
      <DA name="origin" bType="Struct" type="T_Originator" fc="ST"/>
      <DA name="ctlNum" bType="INT8U" fc="ST"/>
      <DA name="stVal" bType="BOOLEAN" fc="ST" dchg="true"/>
      <DA name="q" bType="Quality" fc="ST" qchg="true"/><DA name="t" bType="Timestamp" fc="ST"/>
      <DA name="pulseConfig" bType="Struct" type="T_PulseConfig" fc="CF"/>
      <DA name="ctlModel" bType="Enum" type="E_ctlModel" fc="CF"><Val>status-only</Val></DA>
    </DOType>
    <DOType id="T_MV" cdc="MV">
      <DA name="instMag" bType="Struct" type="T_AnalogueValue" fc="MX"/>
      <DA name="mag" bType="Struct" type="T_AnalogueValue" fc="MX" dchg="true"/>
      <DA name="range" bType="Enum" type="E_range" fc="MX" dchg="true"/>
      <DA name="q" bType="Quality" fc="MX" qchg="true"/><DA name="t" bType="Timestamp" fc="MX"/>
      <DA name="subEna" bType="BOOLEAN" fc="SV"/>
      <DA name="subMag" bType="Struct" type="T_AnalogueValue" fc="SV"/>
    </DOType>
    <DOType id="T_SPS_V" cdc="SPS">
      <DA name="stVal" bType="BOOLEAN" fc="ST" dchg="true"/>
      <DA name="q" bType="Quality" fc="ST" qchg="true"/><DA name="t" bType="Timestamp" fc="ST"/>
      <DA name="vendorX" bType="BOOLEAN" fc="ST"/>
    </DOType>
    <DOType id="T_SPS_X" cdc="SPS">
      <DA name="stVal" bType="BOOLEAN" fc="ST" dchg="true"/>
      <DA name="q" bType="Quality" fc="ST" qchg="true"/><DA name="t" bType="Timestamp" fc="ST"/>
      <DA name="extra" bType="Struct" fc="ST"/>
    </DOType>
    <DOType id="T_SAV" cdc="SAV">
      <DA name="instMag" bType="Struct" type="T_AnalogueValue" fc="MX"/>
      <DA name="q" bType="Quality" fc="MX" qchg="true"/><DA name="t" bType="Timestamp" fc="MX"/>
    </DOType>
    <DOType id="T_VSD" cdc="VSD"><DA name="val" bType="VisString255" fc="DC"/></DOType>
    <DOType id="T_HST" cdc="HST">
      <DA name="hstVal" bType="INT32" fc="ST" count="4"/>
      <DA name="q" bType="Quality" fc="ST" qchg="true"/><DA name="t" bType="Timestamp" fc="ST"/>
    </DOType>
    <DAType id="T_AnalogueValue"><BDA name="f" bType="FLOAT32"/></DAType>
    <DAType id="T_Originator"><BDA name="orCat" bType="Enum" type="E_orCat"/><BDA name="orIdent" bType="Octet64"/></DAType>
    <DAType id="T_PulseConfig"><BDA name="cmdQual" bType="Enum" type="E_cmdQual"/><BDA name="onDur" bType="INT32U"/>
      <BDA name="offDur" bType="INT32U"/><BDA name="numPls" bType="INT32U"/></DAType>
    <EnumType id="E_Beh"><EnumVal ord="1">on</EnumVal><EnumVal ord="5">off</EnumVal></EnumType>
    <EnumType id="E_ctlModel"><EnumVal ord="0">status-only</EnumVal></EnumType>
    <EnumType id="E_orCat"><EnumVal ord="0">not-supported</EnumVal><EnumVal ord="3">remote-control</EnumVal></EnumType>
    <EnumType id="E_cmdQual"><EnumVal ord="0">pulse</EnumVal><EnumVal ord="1">persistent</EnumVal></EnumType>
    <EnumType id="E_range"><EnumVal ord="0">normal</EnumVal><EnumVal ord="1">high</EnumVal></EnumType>
''' % {"ens": ENS}


def fcda(ln, do, da, fc):
    cls, inst = ln.rstrip("0123456789"), ln[len(ln.rstrip("0123456789")):]
    return '<FCDA ldInst="%s" lnClass="%s" lnInst="%s" doName="%s" daName="%s" fc="%s"/>' % (LD, cls, inst, do, da, fc)


def scl():
    blocks = []
    for name, ln, do, da, fc in STANDARD:
        blocks.append('<DataSet name="DS_%s">%s</DataSet>' % (name, fcda(ln, do, da, fc)))
        blocks.append('<ReportControl name="urcb%s" datSet="DS_%s" confRev="1" buffered="false">'
                      '<TrgOps dchg="true"/><RptEnabled max="1"/></ReportControl>' % (name, name))
    blocks.append('<DataSet name="DS_Bad">%s%s</DataSet>' % (fcda("GGIO1", "Ind", "stVal", "ST"),
                                                             fcda("GGIO1", "Ind", "vendorX", "ST")))
    blocks.append('<ReportControl name="urcbBad" datSet="DS_Bad" confRev="1" buffered="false">'
                  '<TrgOps dchg="true"/><RptEnabled max="1"/></ReportControl>')
    lns = "".join('<LN lnClass="%s" inst="1" lnType="T_%s"/>' % (c, c) for c in ["CSWI", "MMXU", "GGIO", "TCTR", "MHAI"])
    return '''<?xml version="1.0" encoding="UTF-8"?>
<SCL xmlns="http://www.iec.ch/61850/2003/SCL" version="2007" revision="B">
  <Header id="standard types"/>
  <Communication><SubNetwork name="S"><ConnectedAP iedName="%(ied)s" apName="F">
    <Address><P type="IP">10.0.0.1</P></Address></ConnectedAP></SubNetwork></Communication>
  <IED name="%(ied)s"><AccessPoint name="F"><Server><Authentication/>
    <LDevice inst="%(ld)s"><LN0 lnClass="LLN0" inst="" lnType="T_LLN0">%(blocks)s</LN0>%(lns)s</LDevice>
  </Server><Services><DynAssociation max="4"/><ConfDataSet max="20" maxAttributes="50"/><DynDataSet max="10"/>
  </Services></AccessPoint></IED>
  <DataTypeTemplates>%(templates)s</DataTypeTemplates>
</SCL>
''' % {"ied": IED, "ld": LD, "blocks": "".join(blocks), "lns": lns, "templates": TEMPLATES}


def run(t):
    if not t.have("mms"):
        t.log("the MMS server is not built into the module: nothing to run")
        return
    path = os.path.join(t.work, "standard-types.cid")
    with open(path, "w") as f:
        f.write(scl())
    board = t.start("mainboard-sim", [t.tool("sim"), "--scl", path, "--run-dir", t.run_dir, "--address",
                                      t.mainboard_address, "--module-address", t.module_address])
    board.expect(["published: wrote /main/ram/cfg/ComObj_F.cfg", "running;"], timeout=30)
    host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg"),
                               "--port-move", "always"])
    host.expect_anywhere("IEC8 First GI completed", timeout=60)
    lines = board.output()
    for text in NOTES + [said for said, _ in LEFT_OUT]:
        t.check(any(text in l for l in lines), "the board does not say: %s" % text)
    t.check(not any("creation failed" in l for l in host.output()), "a report control block was refused")

    def mms(*args):
        r = subprocess.run([t.tool("mmsclient"), "-a", t.module_address, "-p", str(t.mms_port())] + list(args),
                           capture_output=True, text=True, timeout=30)
        t.log("mmsclient %s -> %d\n%s%s" % (" ".join(args), r.returncode, r.stdout, r.stderr))
        return r.stdout, r.returncode

    out, code = mms("browse", DOMAIN)
    names = {l.split(" ", 1)[1] for l in out.splitlines() if " " in l}
    for name, ln, do, da, fc in STANDARD:
        member = "%s/%s$%s$%s$%s" % (DOMAIN, ln, fc, do, da)
        t.check(member in names, "%s: %s is not listed" % (name, member))
        t.check("dataset %s/LLN0$DS_%s" % (DOMAIN, name) in out, "%s: the data set is not listed" % name)
        rcb = "%s/LLN0$RP$urcb%s01" % (DOMAIN, name)
        t.check(rcb in names, "%s: %s is not listed" % (name, rcb))
        got, code = mms("read", rcb)
        t.check(code == 0 and "DS_%s" % name in got, "%s: %s does not read: %s" % (name, rcb, got.strip()))
        got, code = mms("readset", "%s/LLN0$DS_%s" % (DOMAIN, name))
        t.check(code == 0 and "[0] = " in got, "%s: the data set does not read: %s" % (name, got.strip()))
    # The block that could not be created is not offered.
    bad = "%s/LLN0$RP$urcbBad01" % DOMAIN
    t.check(not any(n.startswith(bad) for n in names), "%s is listed" % bad)
    got, code = mms("read", bad)
    t.check(code != 0, "%s reads: %s" % (bad, got.strip()))
    # The nodes of what was left out keep the rest.
    for _, kept in LEFT_OUT:
        reference = "%s/%s" % (DOMAIN, kept)
        t.check(reference in names, "%s is not listed" % reference)
        got, code = mms("read", reference)
        t.check(code == 0, "%s does not read: %s" % (reference, got.strip()))
    t.stop_cleanly(host, signal.SIGINT, timeout=10)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
