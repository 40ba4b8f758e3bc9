"""The service page in headless Chromium: its DOM lists the operations in
order with their parameters, and its WSDL link leads to the WSDL."""

import harness

SERVER = harness.server_path()

import os  # noqa: E402
import subprocess  # noqa: E402
import tempfile  # noqa: E402
import unittest  # noqa: E402
import urllib.parse  # noqa: E402
import urllib.request  # noqa: E402

from lxml import etree, html  # noqa: E402

CHROMIUM = "/usr/bin/chromium-headless-shell"


def dump_dom(url):
    with tempfile.TemporaryDirectory() as profile:
        args = [CHROMIUM, "--headless", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", f"--user-data-dir={profile}", "--dump-dom", url]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        return subprocess.run(args, capture_output=True, text=True, timeout=60,
                              check=True).stdout


class ServicePage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = harness.TestServer(SERVER)

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def test_page_lists_the_operations_and_links_the_wsdl(self):
        page = html.fromstring(dump_dom(self.server.url + "/"))
        seen = [(li.findtext("span[@class='operation']"),
                 [p.text for p in li.findall("span[@class='parameter']")])
                for li in page.findall(".//ol[@id='operations']/li")]
        self.assertEqual(seen, harness.OPERATIONS)

        link = urllib.parse.urljoin(self.server.url + "/", page.get_element_by_id("wsdl").get("href"))
        with urllib.request.urlopen(link, timeout=10) as answer:
            self.assertEqual(answer.headers["Content-Type"], "text/xml; charset=utf-8")
            wsdl = etree.fromstring(answer.read())
        ns = {"w": "http://schemas.xmlsoap.org/wsdl/", "s": "http://schemas.xmlsoap.org/wsdl/soap/"}
        self.assertEqual(wsdl.xpath("//w:portType/w:operation/@name", namespaces=ns),
                         [name for name, _ in harness.OPERATIONS])
        self.assertEqual(wsdl.xpath("//s:address/@location", namespaces=ns),
                         [f"{self.server.url}/soap/IPellandrixServices"])

    def test_any_other_path_is_the_page(self):
        with urllib.request.urlopen(self.server.url + "/no/such/page?x=1", timeout=10) as answer:
            self.assertEqual(answer.headers["Content-Type"], "text/html; charset=utf-8")
            self.assertIn(b'<ol id="operations">', answer.read())


if __name__ == "__main__":
    unittest.main()
