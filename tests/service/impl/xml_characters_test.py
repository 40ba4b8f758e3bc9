"""Characters XML 1.0 does not allow, against the real daemon: requests that
carry one (as it stands or as a character reference) are refused, so no name
holds one and GetCubeList stays readable to zeep and suds; a name an older
program stored with one is never written into an answer (the operation's
error form and an error line instead).

usage: xml_characters_test.py PATH-OF-Pellandrix2Services"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
import daemon  # noqa: E402  (and through it the loopback-only guard)

PROGRAM = daemon.program_path()

import unittest  # noqa: E402
import urllib.error  # noqa: E402
import urllib.request  # noqa: E402

import zeep.exceptions  # noqa: E402
from lxml import etree  # noqa: E402
from suds import WebFault  # noqa: E402
from suds.client import Client  # noqa: E402

import harness  # noqa: E402

ADMIN = ("admin", daemon.ADMIN_PASSWORD)
NS = "urn:PellandrixServicesIntf-IPellandrixServices"
# As references and as the characters themselves (U+0000 cannot stand in a
# request's text at all: it is refused as not XML).
NAMES = [b"BC&#xFFFE;X", b"&#0;", b"&#1;", b"&#xD800;", b"&#x110000;", b"&#65535;",
         b"B\xef\xbf\xbeC", b"A\x01B", b"C\x1fD"]


class XmlCharacters(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.d = daemon.Daemon(PROGRAM)
        cls.zeep = daemon.zeep_client(cls.d)
        cls.users = daemon.fill_fixture(cls.d, lambda: cls.zeep.service.GetCubeList(*ADMIN))
        cls.suds = Client(cls.d.wsdl, cache=None)

    @classmethod
    def tearDownClass(cls):
        cls.d.close()

    def post(self, operation, parts):
        """A request as a client writes it by hand; the status and fault string."""
        body = (b'<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap='
                b'"http://schemas.xmlsoap.org/soap/envelope/"><soap:Body><m:' + operation +
                b' xmlns:m="' + NS.encode() + b'">' +
                b"".join(b"<%s>%s</%s>" % (k, v, k) for k, v in parts) +
                b"</m:" + operation + b"></soap:Body></soap:Envelope>")
        request = urllib.request.Request(self.d.url + "/soap/IPellandrixServices", data=body,
                                         headers={"Content-Type": "text/xml; charset=utf-8"})
        try:
            with urllib.request.urlopen(request, timeout=harness.CALL_TIMEOUT) as answer:
                return answer.status, None
        except urllib.error.HTTPError as e:
            fault = etree.fromstring(e.read()).find(".//faultstring")
            return e.code, fault.text

    def lists_read(self):
        """GetCubeList through both clients, for the administrator and the creator."""
        for user in (ADMIN, ("creator", self.users["creator"])):
            listed = list(self.zeep.service.GetCubeList(*user) or [])
            self.assertEqual(list(self.suds.service.GetCubeList(*user) or []), listed)
        return list(self.zeep.service.GetCubeList(*ADMIN) or [])

    def test_a_name_with_a_character_xml_does_not_allow_is_refused(self):
        before = self.lists_read()
        for name in NAMES:
            for user, password in [("creator", b"creator-pw"), (b"admin", ADMIN[1].encode())]:
                with self.subTest(name=name, user=user):
                    status, fault = self.post(b"AddCube", [
                        (b"CubeName", name), (b"CubeDescription", b"d"), (b"DataSourceId", b"1"),
                        (b"Username", user if isinstance(user, bytes) else user.encode()),
                        (b"Password", password)])
                    self.assertEqual(status, 500)
                    self.assertIn("XML 1.0", fault)
            with self.subTest(name=name, op="AddCubeDataSource"):
                status, fault = self.post(b"AddCubeDataSource", [
                    (b"DataSourceName", name), (b"SqlQuery", b"SELECT 1 LIMIT 1"),
                    (b"Username", b"admin"), (b"Password", ADMIN[1].encode())])
                self.assertIn("XML 1.0", fault)
        self.assertEqual(self.lists_read(), before)
        with self.d.db() as db:
            self.assertEqual(db.execute("SELECT COUNT(*) FROM PellandrixCubeInfos").fetchone()[0],
                             4)
        self.assertEqual(len(self.zeep.service.GetDataSources(*ADMIN) or []), 1)

    def test_a_stored_name_no_client_could_read_is_not_sent(self):
        with self.d.db() as db:
            db.execute("INSERT INTO PellandrixCubeInfos (AutoID, CubeIcon, CubeID, FactSourceID) "
                       "VALUES (50, 0, 'Old\uFFFEName', 1)")
            db.execute("INSERT INTO PellandrixFactSources (FactSourceID, Name, SqlQuery) "
                       "VALUES (50, 'Src\u0001', 'SELECT 1')")
        try:
            start = self.d.settled_count(self.zeep.service)
            # GetCubeList answers with a fault the clients read, not a document they cannot.
            with self.assertRaises(zeep.exceptions.Fault) as caught:
                self.zeep.service.GetCubeList(*ADMIN)
            self.assertEqual(caught.exception.message,
                             "The answer holds U+FFFE, which XML 1.0 does not allow; it is not sent")
            with self.assertRaises(WebFault):
                self.suds.service.GetCubeList(*ADMIN)
            # The creator's list holds no such name and reads as before.
            self.assertEqual(list(self.zeep.service.GetCubeList("creator", self.users["creator"])
                                  or []), ["Beta"])
            # GetDataSources is caught: an empty answer.
            self.assertEqual(list(self.zeep.service.GetDataSources(*ADMIN) or []), [])
            end = self.d.settled_count(self.zeep.service)
            errors = [line for line in self.d.log_since(start)[:end - start]
                      if "\t[ERROR]\t" in line]
            self.assertEqual(len(errors), 3, errors)
            self.assertTrue(all("which XML 1.0 does not allow" in e for e in errors), errors)
        finally:
            with self.d.db() as db:
                db.execute("DELETE FROM PellandrixCubeInfos WHERE AutoID = 50")
                db.execute("DELETE FROM PellandrixFactSources WHERE FactSourceID = 50")
        self.assertEqual(len(self.lists_read()), 3)


if __name__ == "__main__":
    unittest.main()
